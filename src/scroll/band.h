// The scroll band: 34 rows of text that shift left across the picture, bounce, and are
// composited over the picture rows under them.
#pragma once

#include <cstdint>

#include "show/context.h"

namespace marquee {

void stepScroller(Show& show);
void bounceBand(Show& show);
void presentBand(Show& show);
bool isMaskColour(const ShowImage& image, std::uint8_t colour);

}  // namespace marquee
