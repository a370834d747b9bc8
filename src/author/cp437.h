// Code page 437, the character set of the PC's text mode and of the show's fonts and script.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace marquee {

// The Unicode code point shown by CP437 code c (the graphic forms of 01h-1Fh and 7Fh included).
char32_t cp437ToUnicode(std::uint8_t c);

// The CP437 code that shows code point u, if there is one. Control characters other than the
// graphic forms have none.
std::optional<std::uint8_t> unicodeToCp437(char32_t u);

// Other code points that fonts draw CP437 code c with (Greek beta for the sharp s, Greek mu
// for the micro sign, ...), in the order to try them; 0 ends them.
std::array<char32_t, 2> cp437LookAlikes(std::uint8_t c);

// What to write for a typographic character code page 437 lacks (dashes, curly quotes, the
// ellipsis), which editors put in by themselves: the plain characters it stands for, or null.
const char* cp437StandIn(char32_t u);

}  // namespace marquee
