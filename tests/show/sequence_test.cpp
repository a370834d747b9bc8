/*
 * Runs whole shows and single delays against platforms that stand in for the PC, and checks what
 * reached them. The sequence tests take a copy of the built-in show, alter its settings, pass it
 * with a RecordingPlatform to runShow, then compare the platform's log and the bytes left in the
 * image. The delay tests count tick reads on the same recorder, or measure the clock of an
 * EmulatedPc where real durations and midnight matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/cost_model.h"
#include "platform/emulated_pc.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/recording_platform.h"

namespace marquee {
namespace {

using test::RecordingPlatform;

// Each call gives a fresh copy, because runShow writes into its image: the saved timer vector, and
// the picture when the closing clears it.
std::unique_ptr<ShowImage> cutShow() {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    image->openTransition = 0;
    image->closeTransition = 0;
    return image;
}

// Matches by prefix, so "setVideoMode" takes in any mode, while "setDacEntries(0,256)" lets
// through only loads of the whole palette and drops partial ones.
bool sequenceOp(const std::string& e) {
    static const char* names[] = {
        "setVideoMode", "hookTimerTick", "setDacEntries(0,256)", "screenOff",  "screenOn",
        "keyWaiting",   "readKey",       "restoreTimerTick",     "speakerOff", "exitProgram"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return e.rfind(n, 0) == 0; });
}

TEST(ShowSequence, RunsItsStepsInOrder) {
    auto image = cutShow();
    RecordingPlatform pc;
    // The third query finds the key, hence three keyWaiting entries before readKey below.
    pc.keyAtQuery = 3;
    Show show{*image, pc};
    runShow(show);
    std::vector<std::string> steps;
    std::copy_if(pc.log.begin(), pc.log.end(), std::back_inserter(steps), sequenceOp);
    const std::vector<std::string> expected = {
        "setVideoMode(19)", "hookTimerTick",   "setDacEntries(0,256)",
        "screenOff",        "screenOn",        "keyWaiting",
        "keyWaiting",       "keyWaiting",      "readKey",
        "screenOff",        "screenOn",        "restoreTimerTick(61440:65363)",
        "speakerOff",       "setVideoMode(3)", "exitProgram(0)"};
    EXPECT_EQ(steps, expected);
    // Segment first, then offset: F000:FF53 is the 61440:65363 that restoreTimerTick logs in
    // decimal.
    EXPECT_EQ(image->savedTimerVector[0].get(), 0xF000);
    EXPECT_EQ(image->savedTimerVector[1].get(), 0xFF53);
    // A closing other than the live fade-out clears the picture and copies it over the screen.
    EXPECT_TRUE(std::all_of(std::begin(image->picturePixels), std::end(image->picturePixels),
                            [](std::uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::all_of(pc.framebuffer.begin(), pc.framebuffer.end(),
                            [](std::uint8_t p) { return p == 0; }));
}

TEST(ShowSequence, LiveFadeOutKeepsThePicture) {
    auto image = cutShow();
    image->closeTransition = 10;
    const auto before = image->picturePixels[100 * 320 + 160];
    RecordingPlatform pc;
    Show show{*image, pc};
    runShow(show);
    EXPECT_EQ(image->picturePixels[100 * 320 + 160], before);
}

TEST(ShowSequence, OutOfRangeDispatchIndexesStayInsideTheTables) {
    for (int index : {-128, -1, 10, 11, 127}) {
        auto image = cutShow();
        image->textEffect = static_cast<std::int8_t>(index);
        image->openTransition = static_cast<std::int8_t>(index);
        // 10 is a valid closing, the live fade-out, so 11 takes its place here.
        image->closeTransition = static_cast<std::int8_t>(index == 10 ? 11 : index);
        RecordingPlatform pc;
        Show show{*image, pc};
        runShow(show);
        EXPECT_EQ(pc.log.back(), "exitProgram(0)") << index;
    }
}

TEST(DelayCentis, WaitsForTheWorkedOutNumberOfTickChanges) {
    struct Case {
        std::uint16_t n;
        unsigned ticks;
    };
    // Even a delay of 0 waits for one change. 100 hundredths of a second span about 18.2 tick
    // periods and take 19 changes.
    constexpr Case cases[] = {{0, 1},      {1, 1},       {10, 2},        {100, 19},
                              {1000, 183}, {9999, 1820}, {65529, 11927}, {65535, 11927}};
    for (const auto& c : cases) {
        auto image = cutShow();
        RecordingPlatform pc;
        Show show{*image, pc};
        delayCentis(show, c.n);
        // The recording tick count changes on every read: one read to start, one per change.
        EXPECT_EQ(pc.only("readTicks").size(), c.ticks + 1) << "n = " << c.n;
    }
}

// The first change may come at once or after a full period, depending on where in the period the
// wait starts. With n = 10, two changes therefore last between one and two periods, about 55 to
// 110 ms.
TEST(DelayCentis, LastsBetweenTicksMinusOneAndTicksPeriodsOfTheEmulatedClock) {
    constexpr double tickSeconds = 65536.0 / 1193182.0;
    struct Case {
        std::uint16_t n;
        unsigned ticks;
    };
    constexpr Case cases[] = {{0, 1}, {1, 1}, {10, 2}, {100, 19}, {9999, 1820}};
    for (const auto& c : cases) {
        auto image = cutShow();
        MachineSettings settings;
        EmulatedPc pc(settings);
        // Start somewhere inside a tick period.
        pc.cpuWork(CpuWork::memoryBytes, 300'000);
        Show show{*image, pc};
        const double start = pc.nowSeconds();
        delayCentis(show, c.n);
        const double waited = pc.nowSeconds() - start;
        EXPECT_GE(waited, (c.ticks - 1) * tickSeconds) << c.n;
        EXPECT_LE(waited, c.ticks * tickSeconds + 1e-4) << c.n;
    }
}

TEST(DelayCentis, ATickAcrossMidnightCountsAsOneChange) {
    auto image = cutShow();
    MachineSettings settings;
    // The last count of the day: the two changes that 10 hundredths need go to 0 and then to 1, so
    // the count ends at 1 with the midnight flag set.
    settings.startTicks = cost::kTicksPerDay - 1;
    EmulatedPc pc(settings);
    Show show{*image, pc};
    delayCentis(show, 10);
    EXPECT_EQ(pc.biosTicks(), 1u);
    EXPECT_TRUE(pc.midnightFlag());
    EXPECT_LT(pc.nowSeconds(), 2 * 65536.0 / 1193182.0 + 1e-4);
}

}  // namespace
}  // namespace marquee
