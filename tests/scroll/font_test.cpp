/*
 * Tests the way from a font byte to coloured pixels. setupFont takes the font's address, height
 * and centred top row from the tables in the image, then renderGlyphColumn draws one character
 * into the 8-pixel-wide glyph column. The order matters: font number, double height and table
 * entries are set before setupFont, while a test's own glyphTop goes in after it, because
 * setupFont recomputes that field.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scroll_fixture.h"

namespace marquee {
namespace {

using test::ScrollShow;

// A colour map whose every cell has its own non-zero colour.
void distinctColourMap(ShowImage& image) {
    // The modulus keeps cell 255 from becoming 0, which would draw as blank; cells 250-255 use
    // colours 1-6 again.
    for (unsigned i = 0; i < 256; ++i) {
        image.colourMap[i] = static_cast<std::uint8_t>(i % 250 + 1);
    }
}

// The glyph column expected for character c from font bytes `font` of own height h, drawn
// from row `first` for `rows` rows, each font byte `repeat` times.
void expectGlyph(const ScrollShow& s, const std::uint8_t* font, unsigned h, std::uint8_t c,
                 unsigned first, unsigned rows, unsigned repeat) {
    for (unsigned row = 0; row < kBandRows; ++row) {
        for (unsigned k = 0; k < 8; ++k) {
            std::uint8_t expected = 0;
            if (row >= first && row < first + rows) {
                // Doubled font 0 with first = 9: row 12 gives (12 - 9) / 2 = 1, so 'A' uses byte
                // 65 * 8 + 1 = 521.
                const std::uint8_t bits = font[c * h + (row - first) / repeat];
                // Bit 7 is the leftmost pixel. The column has a blank row above the 32-row cell,
                // so column row 1 takes its colours from map row 0.
                expected = (bits & (0x80 >> k)) ? s.image->colourMap[8 * (row - 1) + k] : 0;
            }
            ASSERT_EQ(s.glyph(row, k), expected) << "row " << row << " column " << k;
        }
    }
}

TEST(Fonts, RomFontsLandOnTheirRowsSingleAndDouble) {
    struct Case {
        std::uint8_t font;
        bool doubled;
        std::uint16_t height, top;
        std::uint8_t selector;
    };
    // top centres the height in the 32-row cell: (32 - 14) / 2 = 9, and doubled (32 - 28) / 2 = 2.
    constexpr Case cases[] = {{0, false, 8, 12, 3}, {0, true, 16, 8, 3},  {1, false, 14, 9, 2},
                              {1, true, 28, 2, 2},  {2, false, 16, 8, 6}, {2, true, 32, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.font) + (c.doubled ? " double" : " single"));
        ScrollShow s;
        s.image->fontNumber = c.font;
        s.image->doubleHeight = c.doubled;
        distinctColourMap(*s.image);
        setupFont(s.show);
        EXPECT_EQ(s.image->fontHeight.get(), c.height);
        EXPECT_EQ(s.image->glyphTop.get(), c.top);
        const FarPointer at = s.pc.romFontPointer(c.selector);
        EXPECT_EQ(s.image->fontData[0].get(), at.offset);
        EXPECT_EQ(s.image->fontData[1].get(), at.segment);
        renderGlyphColumn(s.show, 'A');
        expectGlyph(s, s.pc.rom.data() + at.offset, c.height / (c.doubled ? 2 : 1), 'A', c.top + 1,
                    c.height, c.doubled ? 2 : 1);
    }
}

TEST(Fonts, CustomSlotsAndBlankGlyphs) {
    ScrollShow s;
    distinctColourMap(*s.image);
    for (unsigned i = 0; i < kCustomFontSlotBytes; ++i) {
        // 13 is odd, so the bytes repeat only after 256, which is 16 glyphs of 16 rows; a
        // neighbouring glyph cannot pass for the right one.
        s.image->customFonts[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    setupFont(s.show);
    EXPECT_EQ(s.image->fontData[0].get(), 0xA8DA);
    EXPECT_EQ(s.image->fontData[1].get(), kShowImageSegment);
    renderGlyphColumn(s.show, 200);
    expectGlyph(s, s.image->customFonts, 16, 200, 9, 16, 1);

    const auto blank = [&s] {
        return std::all_of(std::begin(s.image->glyphColumn), std::end(s.image->glyphColumn),
                           [](std::uint8_t p) { return p == 0; });
    };
    // A set bit whose colour-map cell is 0 stays transparent.
    std::fill(std::begin(s.image->colourMap), std::end(s.image->colourMap), std::uint8_t{0});
    renderGlyphColumn(s.show, 200);
    EXPECT_TRUE(blank());
    // An empty slot (font 4 made custom: slot 1).
    distinctColourMap(*s.image);
    s.image->fontNumber = 4;
    // A selector of 0 means a custom font, and font n uses slot n - 3. The bytes written above
    // went into slot 0.
    s.image->fontRomSelect[4].set(0);
    setupFont(s.show);
    renderGlyphColumn(s.show, 'A');
    EXPECT_TRUE(blank());
    // Fonts 0-2 have no slot: blank, never the bytes before the slots.
    s.image->fontNumber = 1;
    s.image->fontRomSelect[1].set(0);
    setupFont(s.show);
    renderGlyphColumn(s.show, 'A');
    EXPECT_TRUE(blank());
}

TEST(Fonts, SetupStartsFromTheTablesEveryTime) {
    ScrollShow s;
    s.image->doubleHeight = 1;
    setupFont(s.show);
    // A second call must double the table's 16 again, not the 32 left by the first.
    setupFont(s.show);
    EXPECT_EQ(s.image->fontHeight.get(), 32);
    // A stored font number past the tables is font 7.
    s.image->fontNumber = 200;
    s.image->doubleHeight = 0;
    s.image->fontHeights[7].set(14);
    setupFont(s.show);
    EXPECT_EQ(s.image->fontHeight.get(), 14);
}

TEST(Fonts, GradientRunFollowsTheRowsOfTheCell) {
    for (std::uint8_t font : {0, 2}) {
        SCOPED_TRACE(font);
        ScrollShow s("[Ti 0,240]A");
        s.image->fontNumber = font;
        setupFont(s.show);
        // Reading the 'A' runs [Ti], which fills the colour map that the rendering uses.
        s.chars(1);
        std::fill_n(s.pc.rom.begin(), s.pc.rom.size(), std::uint8_t{0xFF});
        renderGlyphColumn(s.show, 'A');
        const unsigned first = s.image->glyphTop.get() + 1;
        for (unsigned row = first; row < first + s.image->fontHeight.get(); ++row) {
            // The run starts at the bottom: cell row 31 has 240 and row 0 has 271, cut to 15. Font
            // 0 therefore shows just the middle of it.
            EXPECT_EQ(s.glyph(row, 3), static_cast<std::uint8_t>(240 + 31 - (row - 1)));
        }
    }
}

TEST(Fonts, OffsetsFromTvKeepRow33Blank) {
    ScrollShow s;
    std::fill(std::begin(s.image->colourMap), std::end(s.image->colourMap), std::uint8_t{9});
    std::fill_n(s.pc.rom.begin(), s.pc.rom.size(), std::uint8_t{0xFF});
    s.image->fontNumber = 2;
    setupFont(s.show);
    struct Case {
        std::uint16_t top;
        unsigned lastDrawnRow;
    };
    // 16 = 32 - fontHeight puts the last row on 32; beyond, the glyph is cut off there.
    constexpr Case cases[] = {{16, 32}, {20, 32}, {31, 32}, {32, 0}, {5000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        s.image->glyphTop.set(c.top);
        renderGlyphColumn(s.show, 'A');
        for (unsigned row = 0; row < kBandRows; ++row) {
            const bool drawn = c.lastDrawnRow != 0 && row > c.top && row <= c.lastDrawnRow;
            EXPECT_EQ(s.glyph(row, 0), drawn ? 9 : 0) << "row " << row;
        }
    }
    // A font taller than the cell starts at row 1.
    s.image->fontHeights[2].set(40);
    setupFont(s.show);
    // Centring 40 rows would give (32 - 40) / 2 = -4, which an unsigned field cannot hold.
    EXPECT_EQ(s.image->glyphTop.get(), 0);
    renderGlyphColumn(s.show, 0);
    EXPECT_EQ(s.glyph(1, 0), 9);
    EXPECT_EQ(s.glyph(32, 0), 9);
    EXPECT_EQ(s.glyph(33, 0), 0);
    // A height of 0 draws nothing.
    s.image->fontHeights[2].set(0);
    setupFont(s.show);
    renderGlyphColumn(s.show, 'A');
    // The previous call drew this row, so a blank here also shows that rendering clears the old
    // glyph.
    EXPECT_EQ(s.glyph(16, 0), 0);
}

TEST(Fonts, OddOffsetInDoubleHeightTakesTheNextGlyphsFirstRow) {
    ScrollShow s;
    distinctColourMap(*s.image);
    s.image->fontNumber = 0;
    s.image->doubleHeight = 1;
    setupFont(s.show);
    // The font byte advances after an odd cell row. Row 10 is cell row 9, so byte 0 gets one row
    // and the pairs start at row 11.
    s.image->glyphTop.set(9);
    const std::uint8_t* font = s.pc.rom.data() + s.pc.romFontPointer(3).offset;
    // Rows 10-25: byte 0 once, bytes 1-7 twice, then the next character's byte 0.
    const auto rowBits = [&s](unsigned row) {
        std::uint8_t bits = 0;
        for (unsigned k = 0; k < 8; ++k) {
            bits = static_cast<std::uint8_t>(bits | (s.glyph(row, k) ? 0x80 >> k : 0));
        }
        return bits;
    };
    renderGlyphColumn(s.show, 'A');
    EXPECT_EQ(rowBits(10), font['A' * 8]);
    for (unsigned b = 1; b < 8; ++b) {
        EXPECT_EQ(rowBits(9 + 2 * b), font['A' * 8 + b]);
        EXPECT_EQ(rowBits(10 + 2 * b), font['A' * 8 + b]);
    }
    EXPECT_EQ(rowBits(25), font['B' * 8]);
    // After character 255 the font has ended: that row is blank.
    renderGlyphColumn(s.show, 255);
    EXPECT_EQ(rowBits(24), font[255 * 8 + 7]);
    EXPECT_EQ(rowBits(25), 0);
}

TEST(Fonts, CustomGlyphsStayInTheirSlot) {
    ScrollShow s;
    std::fill(std::begin(s.image->colourMap), std::end(s.image->colourMap), std::uint8_t{9});
    // Slot 1 is solid: if glyph 255, which starts at byte 255 * 20 = 5100, were read from there,
    // set bits would show.
    std::fill_n(s.image->customFonts + kCustomFontSlotBytes, kCustomFontSlotBytes,
                std::uint8_t{0xFF});
    s.image->fontHeights[3].set(20);  // 256 glyphs of 20 rows overrun slot 0
    setupFont(s.show);
    renderGlyphColumn(s.show, 255);
    EXPECT_TRUE(std::all_of(std::begin(s.image->glyphColumn), std::end(s.image->glyphColumn),
                            [](std::uint8_t p) { return p == 0; }));
}

}  // namespace
}  // namespace marquee
