// The palette fades shared by the closing fade-out and the text screen's fade.
#pragma once

#include "show/context.h"

namespace marquee {

// One step down towards black: the DAC read back into `paletteWork`, every component that is not
// 0 lowered by one, a retrace wait, and the palette written back.
void fadeDownStep(Show& show);

}  // namespace marquee
