// ALSA's library prints its own errors to standard error (eight lines when there is no sound
// card) before SDL reports the failure to us; marquee says it once, in its own words.
#pragma once

namespace marquee {

// Turns off libasound's error printing for this process, if libasound is present; SDL loads
// the same library later and finds the quiet handler in place.
void quietAlsa();

}  // namespace marquee
