// The wall clock a live player paces the show against: the host's steady clock, never set
// back, in nanoseconds. The audio device reads the same clock, so that the two agree.
#pragma once

#include <chrono>
#include <cstdint>

namespace marquee {

inline std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace marquee
