// The tune player, stepped by the timer tick.
#pragma once

#include "show/context.h"

namespace marquee {

void initTune(Show& show);
void onTimerTick(Show& show);
void nextTuneEvent(Show& show);

}  // namespace marquee
