// The host's wall clock and sleeping on Windows: QueryPerformanceCounter for the time, and a
// high-resolution waitable timer to sleep on (timeBeginPeriod(1) and Sleep where Windows has
// none), so the player sleeps instead of spinning and wakes within a millisecond.
#pragma once

#include <windows.h>

#include <cstdint>

namespace marquee::win32 {

class WallClock {
public:
    WallClock();
    WallClock(const WallClock&) = delete;
    WallClock& operator=(const WallClock&) = delete;
    ~WallClock();

    std::int64_t nowNs() const;
    // Sleeps for about `ns`: to within a millisecond, longer rather than shorter.
    void sleepNs(std::int64_t ns);

private:
    std::int64_t frequency_ = 1;
    HANDLE timer_ = nullptr;
    bool coarsePeriod_ = false;
};

}  // namespace marquee::win32
