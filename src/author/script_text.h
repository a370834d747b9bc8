// The scroll text: converted from the author's UTF-8 file to the show's code page 437 bytes,
// and checked the way the show will read it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "author/diagnostic.h"

namespace marquee {

struct SourcePos {
    unsigned line = 1;
    unsigned column = 1;
};

struct ScriptText {
    std::vector<std::uint8_t> bytes;   // code page 437, end marker included
    std::vector<SourcePos> positions;  // where each byte came from (appended bytes: the end)
    std::vector<Diagnostic> diagnostics;
};

// Line breaks (LF, CR LF, CR) are dropped; "[END]" is appended when the text has no end marker
// and `appendEnd` is set. More than 7000 bytes is an error.
ScriptText convertScript(std::span<const std::uint8_t> utf8, const std::string& file, bool appendEnd = true);

// UTF-8 text of script bytes: each byte as its code page 437 character, no line breaks added.
std::string scriptToUtf8(std::span<const std::uint8_t> bytes);


// What the lint needs to know about the show around the script.
struct ScriptContext {
    unsigned tuneEvents = 0;
    unsigned fontNumber = 3;
    bool doubleHeight = false;
    unsigned fontHeights[8] = {8, 14, 16, 16, 16, 16, 16, 16};
    std::uint8_t bounceMode = 4;
    unsigned bandLeft = 0;
    unsigned bandRight = 319;
    unsigned bandBottom = 165;
    unsigned gradientColours[9] = {32, 32, 8, 8, 38, 38, 38, 38, 18};
};

// Reads the script as the show does, from byte 0 to the end marker, and reports each command
// that is malformed, has too few or too many numbers or a value outside its range, and each
// piece of text that looks like a command but will be drawn. `positions` may be empty (then
// line 1, column = byte index + 1).
std::vector<Diagnostic> lintScript(std::span<const std::uint8_t> bytes, std::span<const SourcePos> positions,
                                   const std::string& file, const ScriptContext& context);

}  // namespace marquee
