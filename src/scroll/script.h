// The script in the show: the scroll text read one token at a time (scroll/script_reader.h),
// with each bracket command carried out where it stands.
#pragma once

#include <cstdint>

#include "scroll/script_reader.h"
#include "show/context.h"

namespace marquee {

// What interpretCommands found: a character to draw, or the end of the script.
struct ScriptChar {
    std::uint8_t c = 0;
    bool end = false;
};

// The next character to draw; a space at the end of the script, which then starts again.
std::uint8_t nextDisplayChar(Show& show);
// Runs the commands that start at byte b and follow each other.
ScriptChar interpretCommands(Show& show, std::uint8_t b);

}  // namespace marquee
