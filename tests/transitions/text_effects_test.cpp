#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/emulated_pc.h"
#include "show/show.h"
#include "support/recording_platform.h"
#include "transitions/text_effects.h"

namespace marquee {
namespace {

using test::RecordingPlatform;

class FontRecorder : public RecordingPlatform {
public:
    // The font plane after each write, oldest first; the base class keeps just the latest.
    std::vector<std::array<std::uint8_t, kFontPlaneBytes>> writes;
    void writeFontPlane(RegisterList open, RegisterList close,
                        const std::uint8_t* source) override {
        // The base call has to come first, as it stores the new plane that is then copied.
        RecordingPlatform::writeFontPlane(open, close, source);
        writes.push_back(fontPlane);
    }
};

std::unique_ptr<ShowImage> storedShow() {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    return image;
}

TEST(TextEffects, NoEffectTouchesNothing) {
    auto image = storedShow();
    RecordingPlatform pc;
    Show show{*image, pc};
    runTextEffect(show, 0);
    // readTicks is logged by default, so this rules out a pause as well as a write.
    EXPECT_TRUE(pc.log.empty());
}

TEST(TextEffects, FadeOutLeavesEveryDacEntryBlackAfterSixtyFourPacedSteps) {
    auto image = storedShow();
    EmulatedPc pc(defaultMachineSettings());
    Show show{*image, pc};
    const double start = pc.nowSeconds();
    runTextEffect(show, 1);
    EXPECT_TRUE(
        std::all_of(pc.dac().begin(), pc.dac().end(), [](std::uint8_t c) { return c == 0; }));
    // One retrace wait a step: 64 refreshes, give or take the first.
    EXPECT_NEAR(pc.nowSeconds() - start, 64 / 70.086, 1.5 / 70.086);

    // Elapsed time cannot tell how many palette writes there were, so a second run on the recorder
    // counts them.
    RecordingPlatform rec;
    Show recorded{*image, rec};
    runTextEffect(recorded, 1);
    EXPECT_EQ(rec.only("waitRetrace").size(), 64u);
    EXPECT_EQ(rec.only("setDacEntries(0,256)").size(), 64u);
}

TEST(TextEffects, FontSlidesEmptyTheEdgePixelsAtTheRightSteps) {
    struct Case {
        int index;
        unsigned emptyAfter80h;  // writes after which a line of only the leftmost pixel is gone
        unsigned emptyAfter01h;
    };
    // Index 2 moves pixels right: 0x80 needs eight shifts to leave the byte, 0x01 just one. Index
    // 3 moves them left, so the counts swap.
    constexpr Case cases[] = {{2, 8, 1}, {3, 1, 8}};
    for (const auto& c : cases) {
        auto image = storedShow();
        FontRecorder pc;
        // Otherwise the pause's readTicks entries would stand between the font read and write, and
        // the comparison of the first two log entries would fail.
        pc.logTicks = false;
        for (std::size_t i = 0; i < kFontPlaneBytes; ++i) {
            // A varied pattern (11, 48, 85 and so on) so that the whole plane has pixels to lose,
            // not just the two edge lines set below.
            pc.fontPlane[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        pc.fontPlane[0] = 0x80;
        pc.fontPlane[1] = 0x01;
        Show show{*image, pc};
        runTextEffect(show, c.index);
        // Must stop the test on failure, since the loop indexes all eight writes.
        ASSERT_EQ(pc.writes.size(), 8u);
        for (unsigned step = 1; step <= 8; ++step) {
            const auto& plane = pc.writes[step - 1];
            EXPECT_EQ(plane[0] == 0, step >= c.emptyAfter80h) << c.index << " step " << step;
            EXPECT_EQ(plane[1] == 0, step >= c.emptyAfter01h) << c.index << " step " << step;
        }
        // One step in, 0x80 has become 0x40 going right, or has dropped out of the byte going
        // left.
        EXPECT_EQ(pc.writes[0][0], c.index == 2 ? 0x40 : 0x00);
        EXPECT_TRUE(std::all_of(pc.fontPlane.begin(), pc.fontPlane.end(),
                                [](std::uint8_t b) { return b == 0; }));
        // Each step reads afresh, pauses, then writes; the copy lives in the strip.
        const std::vector<std::string> step = {"readFontPlane", "writeFontPlane"};
        EXPECT_EQ(pc.only("readFontPlane").size(), 8u);
        EXPECT_EQ(std::vector<std::string>(pc.log.begin(), pc.log.begin() + 2), step);
        EXPECT_TRUE(std::all_of(image->strip, image->strip + kFontPlaneBytes,
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(TextEffects, FontSlideOnTheEmulatedCardBlanksTheCharacterGenerator) {
    auto image = storedShow();
    EmulatedPc pc(defaultMachineSettings());
    Show show{*image, pc};
    // Copied before the effect runs, to compare with the memory afterwards.
    const auto text = std::vector<std::uint8_t>(pc.textMemory().begin(), pc.textMemory().end());
    const double start = pc.nowSeconds();
    runTextEffect(show, 2);
    EXPECT_TRUE(std::all_of(pc.fontPlane().begin(), pc.fontPlane().end(),
                            [](std::uint8_t b) { return b == 0; }));
    // The characters, their attributes and text addressing stay as DOS left them.
    EXPECT_TRUE(std::equal(text.begin(), text.end(), pc.textMemory().begin()));
    EXPECT_EQ(pc.graphicsRegister(6), 0x0E);
    EXPECT_EQ(pc.sequencerRegister(4), 0x03);
    // Eight pauses of two tick changes each: between 8 and 16 tick periods.
    const double tick = 65536.0 / 1193182.0;
    // A tick is about 54.9 ms. The first change of a pause may come at once or after a full
    // period, the second a period later, so eight pauses take about 0.44 to 0.88 s; the extra 0.01
    // s allows for the work between.
    EXPECT_GE(pc.nowSeconds() - start, 8 * tick);
    EXPECT_LE(pc.nowSeconds() - start, 16 * tick + 0.01);
}

}  // namespace
}  // namespace marquee
