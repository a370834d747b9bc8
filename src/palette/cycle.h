// Palette cycling: sixteen channels that rotate ranges of DAC entries once per pass.
#pragma once

#include <cstdint>

#include "show/context.h"

namespace marquee {

void cyclePalettes(Show& show);
void rotateDown(Show& show, unsigned channel);
void rotateUp(Show& show, unsigned channel);

}  // namespace marquee
