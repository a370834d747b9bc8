#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "scroll/font.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/recording_platform.h"
#include "transitions/transitions.h"

namespace marquee {
namespace {

using test::RecordingPlatform;

// A run of framebuffer bytes by position and length. The defaulted comparison lets whole steps be
// compared as vectors, so the order of writes matters too.
struct Write {
    std::size_t offset, count;
    friend bool operator==(const Write&, const Write&) = default;
};

// Records the framebuffer writes of each step; a step ends at a pair of retrace waits.
class StepRecorder : public RecordingPlatform {
public:
    // Starts with one empty step, so that the first write has a step to go into.
    std::vector<std::vector<Write>> steps{{}};
    unsigned waitsInARow = 0;
    void writeVideoMemory(std::uint16_t offset, const std::uint8_t* source,
                          std::size_t count) override {
        RecordingPlatform::writeVideoMemory(offset, source, count);
        steps.back().push_back({offset, count});
        // A lone wait between two writes therefore does not end a step. Other calls, such as a
        // palette write, leave the count as it is.
        waitsInARow = 0;
    }
    void waitRetrace() override {
        RecordingPlatform::waitRetrace();
        // The new step is opened at once, so a transition that ends with its two waits leaves an
        // empty step at the back.
        if (++waitsInARow == 2) {
            steps.emplace_back();
            waitsInARow = 0;
        }
    }
};

std::unique_ptr<ShowImage> patternedShow() {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    for (std::size_t i = 0; i < sizeof image->picturePixels; ++i) {
        // Values run from 1 to 251 and never reach 0. As 251 does not divide 320, neighbouring
        // rows differ: row 0 starts with 1, row 1 with 1 + 320 % 251 = 70, so a row copied to the
        // wrong place shows.
        image->picturePixels[i] = static_cast<std::uint8_t>(1 + i % 251);
    }
    for (std::size_t i = 0; i < 768; ++i) {
        // Stays within 0 to 63, the range of a DAC component.
        image->picturePalette[i] = static_cast<std::uint8_t>(i % 64);
    }
    return image;
}

// Each row is one write of 320 bytes, in the order given: rows({0, 199}) is {0,320} and then
// {63680,320}.
std::vector<Write> rows(std::initializer_list<std::size_t> rs) {
    std::vector<Write> out;
    for (auto r : rs) {
        out.push_back({r * 320, 320});
    }
    return out;
}

// A row stored from its last byte to its first.
std::vector<Write> rowBackward(std::size_t r) {
    std::vector<Write> out;
    // Tests x before lowering it, so the unsigned count gives 319 down to 0 and stops without
    // wrapping. Row 199 starts at offset 63999 and ends at 63680.
    for (std::size_t x = 320; x-- > 0;) {
        out.push_back({r * 320 + x, 1});
    }
    return out;
}

// Columns copied together, row by row from row 0, one pixel at a time.
std::vector<Write> columns(std::initializer_list<std::size_t> cs) {
    std::vector<Write> out;
    // Rows are the outer loop, so paired columns alternate: columns({0, 319}) gives offsets 0,
    // 319, 320, 639 and so on, 400 writes in all.
    for (std::size_t y = 0; y < 200; ++y) {
        for (auto c : cs) {
            out.push_back({y * 320 + c, 1});
        }
    }
    return out;
}

TEST(Transitions, RowAndColumnStepsComeInTheirOrderEachWithACyclePass) {
    struct Case {
        int index;
        std::size_t steps;
        std::vector<Write> first, last;
    };
    // The steps and their sizes multiply to the full 64000 pixels: 200 rows of 320, 320 columns of
    // 200, 100 pairs of rows, 160 pairs of columns.
    const Case cases[] = {
        {1, 200, rowBackward(199), rowBackward(0)},
        {2, 200, rows({0}), rows({199})},
        {3, 320, columns({319}), columns({0})},
        {4, 320, columns({0}), columns({319})},
        {5, 100, rows({0, 199}), rows({99, 100})},
        {6, 100, rows({99, 100}), rows({0, 199})},
        {7, 160, columns({0, 319}), columns({159, 160})},
        {8, 160, columns({159, 160}), columns({0, 319})},
    };
    for (const auto& c : cases) {
        auto image = patternedShow();
        // A channel rotating on every pass shows each step's cyclePalettes.
        image->cycleFirst[0] = 40;
        image->cycleLast[0] = 41;
        image->cycleMode[0] = 1;
        image->cycleDelay[0] = 1;
        StepRecorder pc;
        Show show{*image, pc};
        transitions[static_cast<std::size_t>(c.index)](show);
        ASSERT_TRUE(pc.steps.back().empty()) << c.index;  // it ends with the two waits
        // Drops the empty step opened by the last two waits, which would make the count one too
        // high.
        pc.steps.pop_back();
        ASSERT_EQ(pc.steps.size(), c.steps) << c.index;
        EXPECT_EQ(pc.steps.front(), c.first) << c.index;
        EXPECT_EQ(pc.steps.back(), c.last) << c.index;
        // Rotating entries 40 and 41 writes entry 41 by itself once a pass, so this count equals
        // the number of cycle passes.
        EXPECT_EQ(pc.only("setDacEntries(41,1)").size(), c.steps) << c.index;
        // The steps together copy every pixel exactly once, and the picture is complete.
        std::vector<int> copies(64000);
        // A pixel written twice would still give the right picture, so the copies are counted as
        // well as the result compared.
        for (const auto& step : pc.steps) {
            for (const auto& w : step) {
                for (std::size_t i = w.offset; i < w.offset + w.count; ++i) {
                    ++copies[i];
                }
            }
        }
        EXPECT_TRUE(std::all_of(copies.begin(), copies.end(), [](int n) { return n == 1; }))
            << c.index;
        EXPECT_TRUE(std::equal(pc.framebuffer.begin(), pc.framebuffer.end(), image->picturePixels))
            << c.index;
    }
}

TEST(Transitions, CutInCopiesTheWholePictureWhileTheDisplayIsBlank) {
    auto image = patternedShow();
    RecordingPlatform pc;
    // Without this the framebuffer write would be missing from the log compared below.
    pc.logWork = true;
    Show show{*image, pc};
    cutIn(show);
    // The whole log is compared, so a retrace wait or a palette write would fail the test too.
    EXPECT_EQ(pc.log,
              (std::vector<std::string>{"screenOff", "writeVideoMemory(0,64000)", "screenOn"}));
}

TEST(Transitions, ClosingsZeroToNineLeaveAScreenOfColourZero) {
    for (int index = 0; index <= 9; ++index) {
        auto image = patternedShow();
        RecordingPlatform pc;
        // Any colour but 0 would do: a pixel that the closing misses keeps 77 and is found.
        std::fill(pc.framebuffer.begin(), pc.framebuffer.end(), std::uint8_t{77});
        std::copy_n(image->picturePalette, 768, pc.dac.begin());
        Show show{*image, pc};
        // Has to come before the transition. The row and column transitions copy the show's
        // picture, whose pixels here are 1 to 251, so they can leave colour zero only once it has
        // been cleared.
        clearPicture(show, index);
        runTransition(show, index);
        EXPECT_TRUE(std::all_of(pc.framebuffer.begin(), pc.framebuffer.end(), [](std::uint8_t p) {
            return p == 0;
        })) << index;
        if (index == 9) {
            // Faded back up: the screen shows picture entry 0 at full strength.
            EXPECT_TRUE(std::equal(pc.dac.begin(), pc.dac.end(), image->picturePalette));
        }
    }
}

// Snapshots the DAC at every full-palette write.
class PaletteRecorder : public RecordingPlatform {
public:
    std::vector<std::array<std::uint8_t, 768>> writes;
    // Called before a full read with that read's number, from 1, and may change the DAC. Full
    // reads are counted only while it is set.
    std::function<void(RecordingPlatform&, unsigned)> beforeFullRead;
    unsigned fullReads = 0;
    void setDacEntries(std::uint8_t first, unsigned count, const std::uint8_t* rgb) override {
        RecordingPlatform::setDacEntries(first, count, rgb);
        // Palette cycling writes single entries; leaving those out makes the number of snapshots
        // the number of fade steps.
        if (first == 0 && count == 256) {
            writes.push_back(dac);
        }
    }
    void readDacEntries(std::uint8_t first, unsigned count, std::uint8_t* rgb) override {
        if (first == 0 && count == 256 && beforeFullRead) {
            // Runs ahead of the base read, so the code under test reads back what the hook has
            // set.
            beforeFullRead(*this, ++fullReads);
        }
        RecordingPlatform::readDacEntries(first, count, rgb);
    }
};

TEST(FadeIn, BlackensUnderMaskedTicksThenClimbsOneStepPerTwoWaits) {
    auto image = patternedShow();
    // Entry 0 covers the full range, zero and a middle value, which end their climb at different
    // steps.
    image->picturePalette[0] = 63;
    image->picturePalette[1] = 0;
    image->picturePalette[2] = 30;
    PaletteRecorder pc;
    pc.logWork = true;
    // Not black, so that the blackening at the start has something to change.
    pc.dac.fill(50);
    Show show{*image, pc};
    fadeIn(show);
    // One black palette, then 64 steps.
    ASSERT_EQ(pc.writes.size(), 65u);
    // The picture is copied after the palette is black, so it does not show before the fade
    // begins.
    EXPECT_EQ(std::vector<std::string>(pc.log.begin(), pc.log.begin() + 4),
              (std::vector<std::string>{"cli", "setDacEntries(0,256)", "sti",
                                        "writeVideoMemory(0,64000)"}));
    EXPECT_TRUE(std::all_of(pc.writes[0].begin(), pc.writes[0].end(),
                            [](std::uint8_t c) { return c == 0; }));
    for (unsigned step = 1; step <= 64; ++step) {
        const auto& p = pc.writes[step];
        // Each component climbs by one a step and stops at its own target: the third reaches 30 at
        // step 30 and holds it, while the first needs 63.
        EXPECT_EQ(p[0], std::min(step, 63u)) << step;
        EXPECT_EQ(p[1], 0) << step;
        EXPECT_EQ(p[2], std::min(step, 30u)) << step;
    }
    // No component exceeds 63, so the last step changes nothing.
    EXPECT_EQ(pc.writes[63], pc.writes[64]);
    EXPECT_TRUE(std::equal(pc.dac.begin(), pc.dac.end(), image->picturePalette));
    // Each step: read back, two waits, write.
    const std::vector<std::string> step = {"readDacEntries(0,256)", "waitRetrace", "waitRetrace",
                                           "setDacEntries(0,256)"};
    EXPECT_EQ(std::vector<std::string>(pc.log.end() - 4, pc.log.end()), step);
    EXPECT_EQ(pc.only("waitRetrace").size(), 128u);
}

std::unique_ptr<ShowImage> liveFadeShow() {
    auto image = std::make_unique<ShowImage>();
    // The builtin show is copied first, as the cycle settings below must replace its own for
    // channel 15.
    copyBuiltinShow(*image);
    // Channel 15 rotates on every pass, so each show frame's cyclePalettes is counted.
    image->cycleFirst[15] = 250;
    image->cycleLast[15] = 251;
    image->cycleMode[15] = 1;
    image->cycleDelay[15] = 1;
    return image;
}

TEST(FadeOutLive, RunsSixtyThreeShowFramesAndEndsBlack) {
    auto image = liveFadeShow();
    PaletteRecorder pc;
    // The fade lowers what it reads back from the DAC, so the picture's colours have to be there
    // at the start.
    std::copy_n(image->picturePalette, 768, pc.dac.begin());
    Show show{*image, pc};
    setupFont(show);
    fadeOutLive(show);
    // One more than the frames counted below: 64 palette steps have 63 frames between them.
    EXPECT_EQ(pc.writes.size(), 64u);
    EXPECT_EQ(pc.only("setDacEntries(251,1)").size(), 63u);
    EXPECT_TRUE(std::all_of(pc.dac.begin(), pc.dac.end(), [](std::uint8_t c) { return c == 0; }));
    // The last step writes the palette and returns: no frame after it.
    EXPECT_EQ(pc.log.back(), "setDacEntries(0,256)");
}

TEST(FadeOutLive, AnEntrySetDuringTheLastFrameEndsOneLower) {
    auto image = liveFadeShow();
    PaletteRecorder pc;
    std::copy_n(image->picturePalette, 768, pc.dac.begin());
    // Before the 64th read-back, as a palette command in the 63rd frame would.
    pc.beforeFullRead = [](RecordingPlatform& p, unsigned read) {
        // The 64th read belongs to the last step, so entry 100 gets a single decrement after this:
        // 40 ends at 39, 1 at 0, and 0 stays at 0 instead of wrapping.
        if (read == 64) {
            p.dac[100 * 3] = 40;
            p.dac[100 * 3 + 1] = 1;
            p.dac[100 * 3 + 2] = 0;
        }
    };
    Show show{*image, pc};
    setupFont(show);
    fadeOutLive(show);
    // The entry is not forced to black at the end; the last step takes one from whatever it has
    // read.
    EXPECT_EQ(pc.dac[100 * 3], 39);
    EXPECT_EQ(pc.dac[100 * 3 + 1], 0);
    EXPECT_EQ(pc.dac[100 * 3 + 2], 0);
}

}  // namespace
}  // namespace marquee
