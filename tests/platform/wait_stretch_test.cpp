#include <gtest/gtest.h>

#include <vector>

#include "platform/cost_model.h"
#include "platform/emulated_pc.h"

namespace marquee {
namespace {

// Logs what a real-time frontend sees: each wait's end and each refresh's moment.
struct Timeline final : MachineObserver {
    struct Entry {
        char what;  // 'w' wait, 'r' refresh
        std::int64_t at;
    };
    std::vector<Entry> log;
    void onWait(EmulatedPc& pc, std::int64_t untilPs) override {
        EXPECT_GT(untilPs, pc.nowPs());
        log.push_back({'w', untilPs});
    }
    void onRefresh(EmulatedPc& pc, std::uint64_t) override { log.push_back({'r', pc.nowPs()}); }
};

TEST(WaitStretches, ALongWaitComesInStretchesEndingAtEachEventInside) {
    EmulatedPc pc(defaultMachineSettings());
    Timeline t;
    pc.setObserver(&t);
    pc.loadProgram();  // 250 ms with the DOS screen up: 17 refreshes, 4 ticks inside
    ASSERT_GE(t.log.size(), 2u);
    std::int64_t last = 0;
    int refreshes = 0;
    for (std::size_t i = 0; i < t.log.size(); ++i) {
        const auto& e = t.log[i];
        EXPECT_GE(e.at, last) << i;
        last = e.at;
        if (e.what == 'r') {
            ++refreshes;
            // Every refresh comes right after a stretch that ended at its moment.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(t.log[i - 1].what, 'w');
            EXPECT_EQ(t.log[i - 1].at, e.at);
        }
    }
    EXPECT_EQ(refreshes, 17);
    EXPECT_EQ(t.log.back().what, 'w');
    EXPECT_EQ(t.log.back().at, pc.nowPs());
}

TEST(WaitStretches, WorkIsNotAWait) {
    EmulatedPc pc(defaultMachineSettings());
    Timeline t;
    pc.setObserver(&t);
    // 100 ms of memory work passes seven refreshes without a single wait.
    pc.cpuWork(CpuWork::memoryBytes, 2'000'000);
    for (const auto& e : t.log) {
        EXPECT_EQ(e.what, 'r');
    }
    EXPECT_EQ(t.log.size(), 7u);
}

}  // namespace
}  // namespace marquee
