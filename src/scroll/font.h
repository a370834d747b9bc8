// Fonts, colour maps and drawing one character into the glyph column.
#pragma once

#include <cstdint>

#include "show/context.h"

namespace marquee {

void setupFont(Show& show);
void buildColourMap(Show& show, unsigned pattern);
void renderGlyphColumn(Show& show, std::uint8_t c);

}  // namespace marquee
