// The scroll text: converted from the author's UTF-8 file to the show's code page 437 bytes,
// and checked the way the show will read it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "author/diagnostic.h"
#include "layout/show_image.h"
#include "scroll/script_reader.h"

namespace marquee {

struct SourcePos {
    unsigned line = 1;
    unsigned column = 1;
};

struct ScriptText {
    std::vector<std::uint8_t> bytes;   // code page 437, end marker included
    std::vector<SourcePos> positions;  // where each byte came from (appended bytes: the end)
    std::vector<Diagnostic> diagnostics;
    // The author's line breaks, each as the index of the byte it came before (bytes.size()
    // for one at the end), in order; a blank line gives two at one place.
    std::vector<std::uint16_t> lineBreaks;
};

// Line breaks (LF, CR LF, CR) are dropped; "[END]" is appended when the text has no end marker
// and `appendEnd` is set. More than 7000 bytes is an error.
ScriptText convertScript(std::span<const std::uint8_t> utf8, const std::string& file,
                         bool appendEnd = true);

// UTF-8 text of script bytes: each byte as its code page 437 character, with a line break
// before each index in `lineBreaks` (in order; none when it is empty).
std::string scriptToUtf8(std::span<const std::uint8_t> bytes,
                         std::span<const std::uint16_t> lineBreaks = {});

// The show never reads past its end marker, so the script area keeps the author's line breaks
// there, for `unpack` to give the script back as it was written: a record at the very end of
// the area, after at least one zero following the text. Stores it when the text ends in a
// marker the show meets and the record fits; false otherwise (the breaks are then lost).
bool storeLineBreaks(std::uint8_t* scriptArea, std::size_t textBytes,
                     std::span<const std::uint16_t> lineBreaks);
// The text a script area holds without the line-break record, and the breaks the record keeps
// (empty when there is none: an image built before, or one too full to hold it).
struct StoredScript {
    std::span<const std::uint8_t> text;  // up to its last byte that is not zero
    std::vector<std::uint16_t> lineBreaks;
};
StoredScript storedScript(const std::uint8_t* scriptArea);

// Where byte `index` of the script came from: its place in the author's file, or line 1 and
// column index + 1 when `positions` is empty (a show file's script).
SourcePos scriptPlace(std::span<const SourcePos> positions, std::size_t index);

// Reads the image's script as the show does, from byte 0 to the end marker, on a copy of the
// image, and reports each command that is malformed, has too few or too many numbers or a
// value outside its range or breaks a rule that ties fields together, and each piece of text
// that looks like a command but is drawn. `positions` may be empty (then line 1, column = byte
// index + 1). `onToken`, when given, sees every token as the show will read it.
std::vector<Diagnostic> lintScript(const ShowImage& image, std::span<const SourcePos> positions,
                                   const std::string& file,
                                   const std::function<void(const ScriptToken&)>& onToken = {});

}  // namespace marquee
