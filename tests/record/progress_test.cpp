// The progress line of an export: always what has been done and how fast; with a known end,
// how much of it and the time left at the speed so far.
#include <gtest/gtest.h>

#include "record/progress.h"

namespace marquee {
namespace {

TEST(Progress, TellsPercentAndTimeLeftWhenTheEndIsKnown) {
    struct Case {
        const char* name;
        ProgressState state;
        const char* line;
    };
    const Case cases[] = {
        {"no end known",
         {"render", 840, 12.0, 0.5, std::nullopt},
         "render: 840 frames, 12.0 s emulated, 24.0x real time"},
        {"a quarter done",
         {"render", 840, 15.0, 2.0, 60.0},
         "render: 840 frames, 15.0 s emulated, 7.5x real time, 25%, 0:06 left"},
        {"minutes left",
         {"sound", 10, 1.0, 10.0, 100.0},
         "sound: 10 frames, 1.0 s emulated, 0.1x real time, 1%, 16:30 left"},
        {"not started",
         {"render", 0, 0.0, 0.0, 30.0},
         "render: 0 frames, 0.0 s emulated, 0.0x real time, 0%"},
        {"past the end",
         {"render", 900, 31.0, 3.0, 30.0},
         "render: 900 frames, 31.0 s emulated, 10.3x real time, 100%, 0:00 left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressText(c.state), c.line) << c.name;
    }
}

}  // namespace
}  // namespace marquee
