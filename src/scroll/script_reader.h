// The script reader: the scroll text read from textPos on, one token at a time (a character
// to draw, a whole command with its numbers, or the end), exactly as the show takes it in. It
// touches textPos and numberBuffer and nothing else: no setting, no platform. The show runs
// what it reads; the authoring tools' lint reads a copy of the image with it and so sees the
// script as the show will.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "layout/show_image.h"
#include "scroll/script_commands.h"

namespace marquee {

enum class ScriptTokenKind : std::uint8_t { drawn, command, dropped, end };

// How a drawn character came about.
enum class DrawnFrom : std::uint8_t {
    text,         // a byte other than "["
    bracketPair,  // "[[": one "["
    notCommand,   // "[" and a byte that starts no command: the "[" is dropped
    brokenEnd,    // "[E", "[EN" or "[END" and a mismatching byte, which is drawn
};

struct ScriptToken {
    ScriptTokenKind kind = ScriptTokenKind::end;
    std::uint8_t c = 0;  // drawn: the character
    DrawnFrom from = DrawnFrom::text;
    // command: what was read. dropped: the command letter had no such sub-letter. end: the
    // command that the area's end cut off, if any.
    const ScriptCommand* command = nullptr;
    std::uint8_t letter = 0;  // command, dropped: the command letter and the byte after it
    std::uint8_t sub = 0;
    bool marker = false;      // end: the end marker "[END]" (else the end of the area)
    std::uint16_t count = 0;  // numbers read, all of them
    std::array<std::uint16_t, kMaxScriptNumbers> n{};  // the values of the first ones

    std::span<const std::uint16_t> numbers() const {
        return {n.data(), count < n.size() ? count : n.size()};
    }
};

// Where the reader found each part of a token, as indices into scriptText (kScriptBytes past
// the area's end).
struct ScriptTrace {
    struct Number {
        std::uint16_t start = 0;
        std::uint16_t end = 0;  // the terminator, "," or "]"
        bool missing = false;   // it would have begun at the command's "]": nothing was read
    };
    std::uint16_t start = 0;      // the token's first byte
    std::uint16_t separator = 0;  // command: the byte taken as the separator
    std::uint16_t close = 0;      // command: the byte taken as its closing "]"
    std::array<Number, kMaxScriptNumbers> numbers{};
};

// Advances textPos and returns the byte there; past the area's last byte, a "]" (textPos then
// stays past the area, which the reader takes as the end).
std::uint8_t nextScriptChar(ShowImage& image);
// One number argument and its terminator.
std::uint16_t readNumber(ShowImage& image);
// The next token, from the byte after textPos.
ScriptToken readToken(ShowImage& image, ScriptTrace* trace = nullptr);
// The token that starts with byte b, just read.
ScriptToken readTokenFrom(ShowImage& image, std::uint8_t b, ScriptTrace* trace = nullptr);

// What a command does to the image's settings: the part of its effect that needs no machine.
// False when the show drops the command (a channel, font or pattern past its table). The show
// adds what reaches the machine; the lint runs this on its copy of the image.
bool applyCommandSettings(ShowImage& image, const ScriptToken& command);

// Where the end marker starts as the show reads these bytes from the start of the script,
// over the stored tables; nothing when the show meets none. Only the first kScriptBytes count.
std::optional<std::size_t> findEndMarker(std::span<const std::uint8_t> script);
// The same for the script an image holds, over its own tables.
std::optional<std::size_t> findEndMarker(const ShowImage& image);

}  // namespace marquee
