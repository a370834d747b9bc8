#include "tune/tune.h"

namespace marquee {

void initTune(Show& show) { show.image.tuneLength.set(show.image.tuneHeaderCount()); }

// Placeholder until the player exists.
void onTimerTick(Show&) {}
void nextTuneEvent(Show&) {}

}  // namespace marquee
