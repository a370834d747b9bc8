// Readers of the DOS text screen a show starts from: a raw 80 x 25 dump of character/attribute
// pairs, or ANSI art (code page 437 text with ANSI.SYS colour and cursor sequences).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace marquee {

inline constexpr std::size_t kTextColumns = 80;
inline constexpr std::size_t kTextRows = 25;
inline constexpr std::size_t kTextScreenPairs = kTextColumns * kTextRows;

// Larger files are refused unread: no screen needs them, and a device could stream for ever.
inline constexpr std::size_t kMaxTextScreenFileBytes = std::size_t{1} << 20;

struct TextScreen {
    std::array<std::uint8_t, kTextScreenPairs * 2> cells{};  // character, attribute, ...
    std::uint8_t cursorRow = 0;
    std::uint8_t cursorColumn = 0;
};

struct TextScreenResult {
    bool ok = false;
    TextScreen screen;
    std::string error;  // what is wrong, without the file's name
};

// Exactly 4000 bytes (and no SAUCE record, and not starting with an escape sequence) are a raw
// screen; anything else is read as ANSI art. A SAUCE record at the end is ignored, except that
// one naming a kind of file other than text is an error.
TextScreenResult readTextScreen(std::span<const std::uint8_t> bytes);

}  // namespace marquee
