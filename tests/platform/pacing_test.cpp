// The emulated PC's clock against the show's pacing: what a wait waits for, and how many
// refreshes the retrace-paced transitions take.
#include <gtest/gtest.h>

#include <memory>

#include "platform/cost_model.h"
#include "platform/emulated_pc.h"
#include "show/show.h"

namespace marquee {
namespace {

constexpr double kRefreshPs = 800.0 * 449.0 / 25'175'000.0 * cost::kPsPerSecond;

// A wait ends at the moment it waits for: a tick that falls during it runs its handler in the
// idle time and does not push the end of the wait back, as work interrupted by a tick would be.
TEST(Pacing, ATickDuringARetraceWaitDoesNotPushItsEndPastTheRetrace) {
    EmulatedPc pc(MachineSettings{});
    pc.setVideoMode(0x13);
    // A handler heavier than the two-line retrace, so a pushed-back end would miss it.
    pc.hookTimerTick(TickHandler{
        [](void* c) { static_cast<EmulatedPc*>(c)->cpuWork(CpuWork::memoryBytes, 2000); }, &pc});
    int waitsWithATick = 0;
    for (int i = 0; i < 100; ++i) {
        pc.cpuWork(CpuWork::memoryBytes, 2000);
        const std::uint32_t ticks = pc.biosTicks();
        pc.waitRetrace();
        waitsWithATick += pc.biosTicks() != ticks ? 1 : 0;
        ASSERT_TRUE(pc.inRetrace()) << "wait " << i;
    }
    EXPECT_GT(waitsWithATick, 10);
}

// Each step of the row and column transitions copies more than a retrace's worth of bytes, so
// its first wait meets the next retrace; with no channel rotating, its second wait falls into
// the same one. A step lasts one refresh.
TEST(Pacing, RowAndColumnTransitionsTakeOneRefreshAStep) {
    struct Case {
        int index;
        int steps;
    };
    constexpr Case cases[] = {{1, 200}, {2, 200}, {3, 320}, {4, 320},
                              {5, 100}, {6, 100}, {7, 160}, {8, 160}};
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    for (const Case& c : cases) {
        EmulatedPc pc(MachineSettings{});
        Show show{*image, pc};
        pc.setVideoMode(0x13);
        pc.waitRetrace();
        const std::int64_t start = pc.nowPs();
        runTransition(show, c.index);
        EXPECT_NEAR(static_cast<double>(pc.nowPs() - start) / kRefreshPs, c.steps, 0.05)
            << "transition " << c.index;
    }
}

}  // namespace
}  // namespace marquee
