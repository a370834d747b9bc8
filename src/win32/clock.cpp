#include "win32/clock.h"

#include <mmsystem.h>

namespace marquee::win32 {

namespace {

// Defined since Windows 10 1803; older systems refuse the flag and get the fallback.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

}  // namespace

WallClock::WallClock() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (!timer_) {
        // The system timer at a millisecond for as long as the player runs.
        coarsePeriod_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

WallClock::~WallClock() {
    if (timer_) {
        CloseHandle(timer_);
    }
    if (coarsePeriod_) {
        timeEndPeriod(1);
    }
}

std::int64_t WallClock::nowNs() const {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // In two parts, so that a counter at 10 MHz or more does not overflow in a long run.
    const std::int64_t seconds = c.QuadPart / frequency_;
    const std::int64_t rest = c.QuadPart % frequency_;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency_;
}

void WallClock::sleepNs(std::int64_t ns) {
    if (ns <= 0) {
        return;
    }
    if (timer_) {
        LARGE_INTEGER due;
        due.QuadPart = -(ns / 100);  // relative, in 100 ns units
        if (due.QuadPart == 0) {
            due.QuadPart = -1;
        }
        if (SetWaitableTimerEx(timer_, &due, 0, nullptr, nullptr, nullptr, 0)) {
            WaitForSingleObject(timer_, INFINITE);
            return;
        }
    }
    // Whole milliseconds, rounded up: a millisecond late rather than spinning.
    Sleep(static_cast<DWORD>((ns + 999'999) / 1'000'000));
}

}  // namespace marquee::win32
