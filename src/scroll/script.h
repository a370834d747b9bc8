// The script reader: the scroll text, read one byte at a time, with its bracket commands
// carried out where they stand.
#pragma once

#include <cstdint>
#include <optional>

#include "show/show.h"

namespace marquee {

// What interpretCommands found: a character to draw, or the end of the script.
struct ScriptChar {
    std::uint8_t c = 0;
    bool end = false;
};

// The next character to draw; a space at the end of the script, which then starts again.
std::uint8_t nextDisplayChar(Show& show);
// Advances textPos and returns the byte there.
std::uint8_t nextScriptChar(Show& show);
// Runs the commands that start at byte b and follow each other.
ScriptChar interpretCommands(Show& show, std::uint8_t b);
// One number argument and its terminator.
std::uint16_t readNumber(Show& show);
// The position of letter in a zero-terminated list; a zero letter is never found.
std::optional<unsigned> findLetter(std::uint8_t letter, const char* list);

// The command letters and the sub-letters of C, P, T and S, in the order of their handlers.
inline constexpr const char* kCommandLetters = "CMPTS";
inline constexpr const char* kCycleLetters = "csdfl";
inline constexpr const char* kPaletteLetters = "cr";
inline constexpr const char* kTextLetters = "fdscigwlrtbmv";
inline constexpr const char* kScreenLetters = "bw";

}  // namespace marquee
