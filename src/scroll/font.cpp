#include "scroll/font.h"

namespace marquee {

// Placeholder until the fonts exist: the fields the first frame needs.
void setupFont(Show& show) {
    ShowImage& image = show.image;
    image.fontHeight.set(16);
    image.glyphTop.set(8);
    image.scrollWords.set(162);
}
void buildColourMap(Show&, unsigned) {}
void renderGlyphColumn(Show&, std::uint8_t) {}

}  // namespace marquee
