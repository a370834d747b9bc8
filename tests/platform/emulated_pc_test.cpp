#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cost_model.h"
#include "platform/emulated_pc.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

// One refresh of VGA's 70 Hz timing: 800 pixel clocks a line, 449 lines, a 25.175 MHz clock, or
// about 14.27 ms.
constexpr double kRefreshSeconds = 800.0 * 449.0 / 25'175'000.0;
constexpr std::int64_t kPsPerSecond = cost::kPsPerSecond;

std::unique_ptr<EmulatedPc> machine() { return std::make_unique<EmulatedPc>(MachineSettings{}); }

TEST(EmulatedPc, RetraceWaitsMeetOneRetraceEachUnlessNothingLiesBetween) {
    auto pc = machine();
    pc->setVideoMode(0x13);
    pc->waitRetrace();
    EXPECT_TRUE(pc->inRetrace());
    const std::int64_t first = pc->nowPs();
    pc->waitRetrace();
    // Two lines last 2 * 800 / 25.175 MHz, about 63.6 microseconds, so a wait that ends within 64
    // has not gone on to another refresh.
    EXPECT_LT(pc->nowPs() - first, 64 * cost::kPsPerMicrosecond) << "same retrace";
    // Work longer than the two-line pulse pushes the next wait to the next refresh.
    pc->cpuWork(CpuWork::memoryBytes, 2000);
    pc->waitRetrace();
    EXPECT_NEAR(static_cast<double>(pc->nowPs() - first) / kPsPerSecond, kRefreshSeconds, 1e-5);
}

TEST(EmulatedPc, ShowFramesRunAtThirtyFiveAnEmulatedSecond) {
    class Times : public ShowObserver {
    public:
        explicit Times(EmulatedPc& pc) : pc_(pc) {}
        // Stores the emulated time at which each frame is reported; the frame number is not
        // needed.
        void onFrame(std::uint64_t) override { times.push_back(pc_.nowPs()); }
        std::vector<std::int64_t> times;

    private:
        EmulatedPc& pc_;
    };
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    auto pc = machine();
    // Due late enough for the check on more than 500 frames: at some 35 frames a second those take
    // a little over 14 seconds.
    pc->scheduleKey(20 * kPsPerSecond, 0x1C0D);
    Times times(*pc);
    Show show{*image, *pc, &times};
    runShow(show);
    ASSERT_GT(times.times.size(), 500u);
    // After the first few frames every frame lasts exactly two refreshes.
    for (std::size_t i = 10; i < times.times.size(); ++i) {
        const double frame =
            static_cast<double>(times.times[i] - times.times[i - 1]) / kPsPerSecond;
        // Observed after the copy, which a tick handler may have interrupted.
        ASSERT_NEAR(frame, 2 * kRefreshSeconds, 2e-5) << "frame " << i;
    }
    // Times from index 10 to the last enclose size - 11 intervals. Two refreshes take 28.54 ms,
    // hence 35.043 frames a second; averaging over the whole span allows a tighter check than a
    // single frame does.
    const double span = static_cast<double>(times.times.back() - times.times[10]) / kPsPerSecond;
    EXPECT_NEAR((times.times.size() - 11) / span, 35.043, 0.01);
}

TEST(EmulatedPc, KeyboardBufferHoldsFifteenKeystrokes) {
    auto pc = machine();
    int accepted = 0;
    // One key more than fits. The BIOS ring has sixteen slots and keeps one empty to tell full
    // from empty, so the sixteenth key is refused.
    for (int i = 0; i < 16; ++i) {
        accepted += pc->typeKey(static_cast<std::uint16_t>(0x1E61 + i)) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 15);
    EXPECT_TRUE(pc->keyWaiting());
    EXPECT_EQ(pc->keysInBuffer(), 15u) << "keyWaiting leaves the key";
    pc->readKey();
    EXPECT_EQ(pc->keysInBuffer(), 14u);
}

TEST(EmulatedPc, KeysDuringTheOpeningGiveExactlyOneFrame) {
    class Count : public ShowObserver {
    public:
        void onFrame(std::uint64_t n) override { frames = n; }
        std::uint64_t frames = 0;
    };
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    auto pc = machine();
    // Due one picosecond after the start, so it is already waiting when the opening begins. The
    // show still draws one frame, and the empty buffer at the end shows that the key was consumed.
    pc->scheduleKey(1, 0x1C0D);
    Count count;
    Show show{*image, *pc, &count};
    runShow(show);
    EXPECT_EQ(count.frames, 1u);
    EXPECT_TRUE(pc->exited());
    EXPECT_EQ(pc->keysInBuffer(), 0u);
}

TEST(EmulatedPc, OfTwoKeysTypedTogetherOneIsLeftAtExit) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    auto pc = machine();
    // Both keys fall due at the same moment. The show takes one to end and leaves the other in the
    // buffer; the checks after that cover what it must put back: text mode, a silent speaker and
    // the BIOS timer vector.
    pc->scheduleKey(3 * kPsPerSecond, 0x1E61);
    pc->scheduleKey(3 * kPsPerSecond, 0x3062);
    Show show{*image, *pc};
    runShow(show);
    EXPECT_EQ(pc->keysInBuffer(), 1u);
    EXPECT_EQ(pc->exitCode(), 0);
    EXPECT_EQ(pc->displayMode(), DisplayMode::text);
    EXPECT_FALSE(pc->speakerSounding());
    EXPECT_EQ(pc->timerVector(), EmulatedPc::kBiosTimerVector);
}

TEST(EmulatedPc, TicksAreHeldBackWhileInterruptsAreDisabled) {
    auto pc = machine();
    int calls = 0;
    // The counter reaches the handler through the untyped pointer passed beside it, so it has to
    // live as long as the handler can be called.
    pc->hookTimerTick(TickHandler{[](void* c) { ++*static_cast<int*>(c); }, &calls});
    pc->disableInterrupts();
    pc->cpuWork(CpuWork::memoryBytes, 2'000'000);  // 100 ms: two ticks fall due
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pc->biosTicks(), 0u);
    pc->enableInterrupts();
    // Enabling interrupts delivers the held request at once, before any further work is charged.
    EXPECT_EQ(calls, 1) << "the interrupt controller holds one request";
    pc->cpuWork(CpuWork::memoryBytes, 2'000'000);
    EXPECT_EQ(calls, 3);
}

TEST(EmulatedPc, TheRestoredVectorStopsTheHandler) {
    auto pc = machine();
    int calls = 0;
    const FarPointer old =
        pc->hookTimerTick(TickHandler{[](void* c) { ++*static_cast<int*>(c); }, &calls});
    EXPECT_EQ(old, EmulatedPc::kBiosTimerVector);
    pc->cpuWork(CpuWork::memoryBytes, 1'200'000);
    EXPECT_EQ(calls, 1);
    // Needs the vector that hookTimerTick returned, so a caller must keep that value for as long
    // as its handler is installed.
    pc->restoreTimerTick(old);
    pc->cpuWork(CpuWork::memoryBytes, 4'000'000);
    EXPECT_EQ(calls, 1);
    // Read once, at the end, so the 4 covers the work done before the restore as well as after it.
    EXPECT_EQ(pc->biosTicks(), 4u) << "the BIOS keeps counting";
}

TEST(EmulatedPc, ToneDivisorsAndSpeakerGates) {
    auto pc = machine();
    struct Case {
        std::uint16_t hz;
        std::uint16_t divisor;
    };
    // The divisor is 1193180 / hz rounded down: 440 gives 2711.8, so 2711. 19 Hz is the lowest
    // whole frequency whose divisor fits 16 bits; 18 would need 66287 and gives 0, as does 0 Hz.
    constexpr Case cases[] = {{440, 2711}, {33, 36156}, {15803, 75}, {19, 62798}, {18, 0}, {0, 0}};
    for (const auto& c : cases) {
        pc->setTone(c.hz);
        EXPECT_EQ(pc->pitDivisor(), c.divisor) << c.hz;
    }
    // Bits 0 and 1 of port 61h are the timer gate and the speaker data; switching the speaker must
    // leave the other six as they were.
    const std::uint8_t others = pc->port61() & 0xFC;
    pc->speakerOn();
    EXPECT_TRUE(pc->speakerSounding());
    pc->speakerOff();
    EXPECT_FALSE(pc->speakerSounding());
    EXPECT_EQ(pc->port61() & 0xFC, others);
    pc->setTone(440);
    pc->speakerOff();
    pc->speakerOn();
    EXPECT_EQ(pc->pitDivisor(), 2711) << "the tone survives the gate";
}

TEST(EmulatedPc, DacIndexesAutoIncrementAndWrap) {
    auto pc = machine();
    pc->setVideoMode(0x13);
    // The second triple runs past entry 255 into entry 0. Its 0x7F does not fit six bits and comes
    // back as 0x3F.
    const std::uint8_t colours[6] = {1, 2, 3, 0x7F, 5, 6};
    pc->setDacEntries(255, 2, colours);
    std::uint8_t back[6];
    pc->readDacEntries(255, 2, back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[3], 0x3F) << "six-bit components";
    EXPECT_EQ(pc->dac()[0], 0x3F);
    EXPECT_EQ(pc->dac()[2], 6);
}

TEST(EmulatedPc, ModeSetsLoadTheDefaultPalettes) {
    auto pc = machine();
    // Text mode: attribute 6 is brown (DAC 20), 15 is bright white (DAC 63).
    const auto text = pc->dac();
    EXPECT_EQ(text[20 * 3 + 0], 0x2A);
    EXPECT_EQ(text[20 * 3 + 1], 0x15);
    EXPECT_EQ(text[20 * 3 + 2], 0x00);
    EXPECT_EQ(text[63 * 3], 0x3F);
    EXPECT_EQ(textAttributeToDac()[6], 20);
    pc->setVideoMode(0x13);
    const auto g = pc->dac();
    // Each row is a DAC entry followed by its red, green and blue.
    const std::uint8_t expect[][4] = {{6, 0x2A, 0x15, 0x00},   {15, 0x3F, 0x3F, 0x3F},
                                      {23, 0x18, 0x18, 0x18},  {32, 0x00, 0x00, 0x3F},
                                      {40, 0x3F, 0x00, 0x00},  {48, 0x00, 0x3F, 0x00},
                                      {104, 0x00, 0x00, 0x1C}, {176, 0x00, 0x00, 0x10},
                                      {247, 0x0B, 0x0C, 0x10}, {248, 0, 0, 0}};
    for (const auto& e : expect) {
        EXPECT_EQ(g[e[0] * 3u + 0], e[1]) << int(e[0]);
        EXPECT_EQ(g[e[0] * 3u + 1], e[2]) << int(e[0]);
        EXPECT_EQ(g[e[0] * 3u + 2], e[3]) << int(e[0]);
    }
    EXPECT_TRUE(std::all_of(pc->framebuffer().begin(), pc->framebuffer().end(),
                            [](std::uint8_t p) { return p == 0; }));
}

TEST(EmulatedPc, FontPlaneIsReachableOnlyThroughTheOpeningList) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    auto pc = machine();
    RegisterList open(image->fontPlaneOpen, 10);
    RegisterList close(image->fontPlaneClose, 10);
    std::vector<std::uint8_t> plane(kFontPlaneBytes);
    pc->readFontPlane(open, close, plane.data());
    // The plane reserves 32 bytes a character and the ROM font packs 16, so the same letter lies
    // at 65 * 32 = 2080 in one and 65 * 16 = 1040 in the other.
    EXPECT_EQ(std::memcmp(plane.data() + 'A' * 32, romFont(16).data() + 'A' * 16, 16), 0);
    EXPECT_EQ(pc->graphicsRegister(6), 0x0E) << "text addressing is back";
    // Passing the closing list in place of the opening one leaves the plane unmapped during the
    // read.
    pc->readFontPlane(close, close, plane.data());
    EXPECT_EQ(plane[0], 0xFF) << "nothing answers at A000h in text addressing";
    std::vector<std::uint8_t> blank(kFontPlaneBytes, 0);
    pc->writeFontPlane(open, close, blank.data());
    EXPECT_EQ(pc->fontPlane()['A' * 32 + 5], 0);
}

TEST(EmulatedPc, RomFontPointersReachTheFontsInTheRom) {
    auto pc = machine();
    struct Case {
        std::uint8_t selector;
        unsigned height;
    };
    // The selector picks a font by its height in lines, at one byte a line; the first 128
    // characters are compared, 1792 bytes for height 14.
    for (const auto& c : {Case{2, 14}, Case{3, 8}, Case{6, 16}}) {
        const FarPointer p = pc->romFontPointer(c.selector);
        const auto bytes = pc->romBytes(p);
        ASSERT_GE(bytes.size(), 128u * c.height);
        EXPECT_EQ(std::memcmp(bytes.data(), romFont(c.height).data(), 128 * c.height), 0);
    }
    EXPECT_TRUE(pc->romBytes(FarPointer{0, 0x1000}).empty());
}

}  // namespace
}  // namespace marquee
