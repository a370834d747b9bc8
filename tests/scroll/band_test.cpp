/*
 * Tests the scrolling band in three stages: stepScroller shifts the text left and brings in glyph
 * columns, bounceBand moves the band up and down, and presentBand lays it over the picture on the
 * screen. A test builds a new show, changes fields of its image, runs one stage for some frames
 * and reads back the image or the recording platform. The show refers to that same image, so a
 * changed field counts from the next call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scroll_fixture.h"

namespace marquee {
namespace {

using test::ScrollShow;

// Solid glyphs whose column k has colour k + 1, so every band column tells which glyph
// column it came from.
struct BandShow : ScrollShow {
    BandShow() : ScrollShow(std::string(200, 'A')) {
        std::fill_n(image->customFonts, kCustomFontSlotBytes, std::uint8_t{0xFF});
        // The map is eight cells wide, so i % 8 is the glyph column. Colour 0 would look like an
        // empty pixel.
        for (unsigned i = 0; i < 256; ++i) {
            image->colourMap[i] = static_cast<std::uint8_t>(i % 8 + 1);
        }
        setupFont(show);
    }
    void setSpeed(std::uint16_t speed) {
        image->scrollSpeed.set(speed);
        setupFont(show);
    }
};

TEST(ScrollBand, FirstFrameTakesACharacterAtOnce) {
    BandShow s;
    stepScroller(s.show);
    EXPECT_EQ(s.image->textPos.get(), 0);
    // The phase counts the columns of the current glyph already shown: 4 of 8 after one frame, at
    // 316-319.
    EXPECT_EQ(s.image->scrollPhase.get(), 4);
    for (unsigned row : {9u, 24u}) {
        EXPECT_EQ(s.band(row, 315), 0);
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_EQ(s.band(row, 316 + k), k + 1) << "row " << row;
        }
    }
    EXPECT_EQ(s.band(8, 316), 0);  // font 3 is drawn on rows 9-24
    EXPECT_EQ(s.band(25, 316), 0);
}

TEST(ScrollBand, TextHasNoGapsOrRepeatsAtEverySpeed) {
    for (std::uint16_t speed : {2, 4, 8}) {
        for (unsigned frames : {1u, 7u, 320u / speed}) {
            SCOPED_TRACE("speed " + std::to_string(speed) + ", " + std::to_string(frames) +
                         " frames");
            BandShow s;
            s.setSpeed(speed);
            for (unsigned f = 0; f < frames; ++f) {
                stepScroller(s.show);
            }
            const unsigned moved = frames * speed;
            // textPos is the index of the last character taken, and a partly shown glyph counts: 7
            // frames at speed 2 move 14 pixels, and (14 + 7) / 8 = 2 characters.
            EXPECT_EQ(s.image->textPos.get() + 1u, (moved + 7) / 8) << "characters taken in";
            const unsigned start = 320 - moved;
            for (unsigned x = 0; x < 320; ++x) {
                // With 14 pixels moved the text starts at column 306, so 306-313 show colours 1-8
                // and 314 starts the next glyph at 1.
                const unsigned expected = x < start ? 0 : (x - start) % 8 + 1;
                ASSERT_EQ(s.band(16, x), expected) << "column " << x;
            }
        }
    }
}

TEST(ScrollBand, ASpeedCommandMovesTheCharacterItPrecedes) {
    BandShow s;
    s.setScript("[Ts 2]AAAA");
    // The command is read while the first character is fetched, so this frame already moves 8
    // pixels, not 4.
    stepScroller(s.show);
    for (unsigned k = 0; k < 8; ++k) {
        EXPECT_EQ(s.band(16, 312 + k), k + 1);
    }
    EXPECT_EQ(s.image->scrollPhase.get(), 8);
}

TEST(ScrollBand, BadSpeedsStayInsideTheBand) {
    for (std::uint16_t speed : {1, 3, 6, 9, 327, 328, 40000}) {
        SCOPED_TRACE(speed);
        BandShow s;
        std::fill(std::begin(s.image->strip), std::end(s.image->strip), std::uint8_t{0x55});
        s.setSpeed(speed);
        for (int f = 0; f < 20; ++f) {
            stepScroller(s.show);
        }
        EXPECT_TRUE(std::all_of(std::begin(s.image->strip), std::end(s.image->strip),
                                [](std::uint8_t b) { return b == 0x55; }));
    }
}

std::vector<std::uint16_t> bounce(ScrollShow& s, unsigned frames) {
    std::vector<std::uint16_t> ys;
    for (unsigned f = 0; f < frames; ++f) {
        bounceBand(s.show);
        ys.push_back(s.image->bandY.get());
    }
    return ys;
}

TEST(BandBounce, RunsBetweenItsLimitsAndRestsOnTheEndRowsTwice) {
    ScrollShow s;
    s.image->bounceMode = 0;
    std::vector<std::uint16_t> expected;
    const auto run = [&expected](int from, int to) {
        const int step = from <= to ? 1 : -1;
        for (int y = from; y != to + step; y += step) {
            expected.push_back(static_cast<std::uint16_t>(y));
        }
    };
    // Each run starts on the row where the last one ended, so 164 and 1 appear twice: the call
    // that turns the band leaves its row alone.
    run(81, 164);
    run(164, 1);
    run(1, 10);
    EXPECT_EQ(bounce(s, static_cast<unsigned>(expected.size())), expected);
}

TEST(BandBounce, RestsFixedAndStaysOnTheScreen) {
    // Mode 0 moves down, 1 up, and 4 holds still. The band turns one row inside a limit, so with
    // limits 50 and 52 row 51 is both ends at once. It is 34 rows high, so 166 is the lowest row
    // that fits on a screen of 200.
    struct Case {
        const char* name;
        std::uint16_t y, top, bottom;
        std::uint8_t mode;
        std::vector<std::uint16_t> ys;
    };
    const Case cases[] = {
        {"two rows apart: rests", 51, 50, 52, 0, {51, 51, 51, 51}},
        {"fixed", 80, 0, 165, 4, {80, 80, 80}},
        {"outside the limits: heads back", 100, 10, 50, 0, {100, 99, 98}},
        {"row 0 moving up turns", 0, 0, 165, 1, {0, 1, 2}},
        {"a lower limit past the screen", 165, 0, 199, 0, {166, 166, 165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollShow s;
        s.image->bandY.set(c.y);
        s.image->bandTop.set(c.top);
        s.image->bandBottom.set(c.bottom);
        s.image->bounceMode = c.mode;
        EXPECT_EQ(bounce(s, static_cast<unsigned>(c.ys.size())), c.ys);
    }
    ScrollShow s;
    s.image->bandY.set(51);
    s.image->bandTop.set(50);
    s.image->bandBottom.set(52);
    s.image->bounceMode = 0;
    std::vector<std::uint8_t> modes;
    for (int f = 0; f < 4; ++f) {
        bounceBand(s.show);
        modes.push_back(s.image->bounceMode);
    }
    // The row stays at 51, but the direction still flips with each call.
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{1, 0, 1, 0}));
}

// A band full of colour 9 over a picture striped 0 and 3 by column.
struct PresentShow : ScrollShow {
    PresentShow() {
        std::fill(std::begin(image->scrollBand), std::end(image->scrollBand), std::uint8_t{9});
        for (std::size_t i = 0; i < sizeof image->picturePixels; ++i) {
            image->picturePixels[i] = (i % 2) ? 3 : 0;
        }
        // 0xEE is in neither the band nor the picture, so it marks pixels left unwritten.
        pc.framebuffer.fill(0xEE);
        pc.logWork = true;
    }
    std::uint8_t screen(std::size_t y, std::size_t x) const { return pc.framebuffer[y * 320 + x]; }
};

TEST(PresentBand, ClipsAtTheRightColumn) {
    for (std::uint16_t right : {319, 320}) {
        SCOPED_TRACE(right);
        PresentShow s;
        s.image->bandRight.set(right);
        presentBand(s.show);
        EXPECT_EQ(s.screen(80, 318), 9);
        // bandRight is exclusive: at 319 the last column shows the picture, which is 3 in odd
        // columns.
        EXPECT_EQ(s.screen(80, 319), right == 320 ? 9 : 3);
        EXPECT_EQ(s.screen(79, 100), 0xEE);  // rows outside the band are not written
        EXPECT_EQ(s.screen(114, 100), 0xEE);
        EXPECT_EQ(s.screen(113, 100), 9);
    }
}

TEST(PresentBand, PassesBehindMaskColoursAndLetsZeroThrough) {
    PresentShow s;
    s.image->maskColours[2].set(0);
    s.image->scrollBand[5 * kBandStride + 101] = 0;
    presentBand(s.show);
    EXPECT_EQ(s.screen(85, 100), 0);  // picture colour 0 is masked
    EXPECT_EQ(s.screen(85, 103), 9);
    EXPECT_EQ(s.screen(85, 101), 3);  // a band pixel of 0 is never drawn
    EXPECT_FALSE(isMaskColour(*s.image, 3));
    EXPECT_TRUE(isMaskColour(*s.image, 0));
    s.image->maskColours[2].set(0x100);  // 100h matches no colour
    // The comparison needs all 16 bits: cut to a byte, 100h would be 0 and mask that colour.
    EXPECT_FALSE(isMaskColour(*s.image, 0));
}

TEST(PresentBand, GeometryOutsideItsRangeStaysOnTheScreen) {
    // writes gives offset and length: from row 190 ten rows remain, so 190 * 320 = 60800 and 10 *
    // 320 = 3200. With left beyond right the picture is still copied, without band pixels.
    struct Case {
        const char* name;
        std::uint16_t y, left, right;
        std::vector<std::string> writes;
        std::uint8_t at199x0, at199x319;
    };
    const Case cases[] = {
        {"band past the bottom", 190, 0, 320, {"writeVideoMemory(60800,3200)"}, 9, 9},
        {"band below the screen", 5000, 0, 320, {}, 0xEE, 0xEE},
        {"left beyond right", 166, 300, 100, {"writeVideoMemory(53120,10880)"}, 0, 3},
        {"right beyond 320", 166, 0, 400, {"writeVideoMemory(53120,10880)"}, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentShow s;
        s.image->bandY.set(c.y);
        s.image->bandLeft.set(c.left);
        s.image->bandRight.set(c.right);
        presentBand(s.show);
        EXPECT_EQ(s.pc.only("writeVideoMemory"), c.writes);
        // The retrace is waited for once even when nothing is written, so the frame keeps its
        // pace.
        EXPECT_EQ(s.pc.only("waitRetrace").size(), 1u);
        EXPECT_EQ(s.screen(199, 0), c.at199x0);
        EXPECT_EQ(s.screen(199, 319), c.at199x319);
    }
}

}  // namespace
}  // namespace marquee
