// The show's text as people read it: what the script draws between two commands, in the
// order the show reads it, for the web page's text and its announcements to screen readers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "layout/show_image.h"

namespace marquee {

struct ScriptPiece {
    std::size_t position;  // the textPos of its first character
    std::string text;      // code page 437; '\n' where the script breaks a line; spaces tidied
};

// Read on a copy of the image, from the start of the script to its end. Blank glyph 0 counts
// as a space; CR, LF and CR LF as one line break; runs of spaces fold to one, and a piece of
// nothing but spaces is left out.
std::vector<ScriptPiece> scriptPieces(const ShowImage& image);

}  // namespace marquee
