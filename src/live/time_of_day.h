// The host's time of day as the BIOS counts it, the start of a show's clock wherever a show
// is meant to start "now" (a live player, a render given no start).
#pragma once

#include <cstdint>

namespace marquee {

// The BIOS tick count of the host's local time of day.
std::uint32_t hostTimeOfDayTicks();

}  // namespace marquee
