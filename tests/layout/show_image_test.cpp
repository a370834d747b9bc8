/*
 * Pins the byte layout and starting contents of ShowImage. Most tests take a fresh image from
 * initShowImage and compare its raw bytes at fixed offsets, or its named fields, with expected
 * values, so a member that moves or changes size shows up as a wrong value at an offset. The last
 * test loads the built-in show instead and checks its script, fonts and palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "author/script_text.h"
#include "layout/show_image.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

std::unique_ptr<ShowImage> storedImage() {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    return image;
}

// Puts the low byte first whatever the byte order of the machine running the test; offset + 1 must
// still lie inside the image.
std::uint16_t le16At(const ShowImage& image, std::size_t offset) {
    return static_cast<std::uint16_t>(image.bytes()[offset] | (image.bytes()[offset + 1] << 8));
}

TEST(ShowImage, SixteenBitFieldsAreLittleEndianAtTheirOffsets) {
    auto image = storedImage();
    struct Case {
        std::size_t offset;
        std::uint16_t value;
        const char* field;
    };
    // First and last elements are listed for several arrays, which fixes their length as well as
    // their place: semitoneRatio[11] is at 0x583A + 11 * 2 = 0x5850, and octaveBase follows
    // directly at 0x5852.
    constexpr Case cases[] = {
        {0x583A, 10000, "semitoneRatio[0]"},
        {0x5850, 18877, "semitoneRatio[11]"},
        {0x5852, 33, "octaveBase[0]"},
        {0x5862, 8372, "octaveBase[8]"},
        {0x5864, 10, "articulationTenths[0]"},
        {0x5878, 0, "articulationTenths[10]"},
        {0x587A, 0x598C, "gradientPatternRef[0]"},
        {0x587C, 0x588C, "gradientPatternRef[1]"},
        {0x588A, 0x608C, "gradientPatternRef[8]"},
        {0x6509, 0xFFFF, "tunePos"},
        {0x8C1D, 80, "bandY"},
        {0x8C21, 165, "bandBottom"},
        {0x8C25, 319, "bandRight"},
        {0x8D28, 4, "scrollSpeed"},
        {0x8D2C, 8, "scrollPhase"},
        {0x8D38, 0x0115, "maskColours[0]"},
        {0x8D46, 0x0115, "maskColours[7]"},
        {0x8D48, 0xFFFF, "textPos"},
        {0xA8A7, 8, "fontHeights[0]"},
        {0xA8A9, 14, "fontHeights[1]"},
        {0xA8B7, 3, "fontRomSelect[0]"},
        {0xA8BD, 0, "fontRomSelect[3]"},
        {0xA8C9, 163, "scrollWordsTable[1]"},
        {0xA8CF, 160, "scrollWordsTable[4]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(le16At(*image, c.offset), c.value) << c.field;
    }
}

TEST(ShowImage, ByteSettingsHoldTheirStoredValues) {
    auto image = storedImage();
    EXPECT_EQ(image->textEffect, 0);
    EXPECT_EQ(image->openTransition, 9);
    EXPECT_EQ(image->closeTransition, 10);
    EXPECT_EQ(image->unused61A0[0], 0x57);
    EXPECT_EQ(image->unused61A0[1], 0x58);
    EXPECT_EQ(image->unused61A5, 1);
    EXPECT_EQ(image->cycleFirst[0], 0);
    EXPECT_EQ(image->cycleDelay[0], 0);
    // Entry 0 differs from the other fifteen and is checked above, so the loop starts at 1.
    for (std::size_t c = 1; c < 16; ++c) {
        EXPECT_EQ(image->cycleFirst[c], 21);
        EXPECT_EQ(image->cycleLast[c], 21);
        EXPECT_EQ(image->cycleDelay[c], 21);
    }
    for (auto m : image->cycleMode) {
        EXPECT_EQ(m, 2);
    }
    EXPECT_EQ(image->bounceMode, 4);
    EXPECT_EQ(image->fontNumber, 3);
    for (auto c : image->colourMap) {
        EXPECT_EQ(c, 0x20);
    }
    const std::uint8_t colours[9] = {32, 32, 8, 8, 38, 38, 38, 38, 18};
    EXPECT_EQ(std::memcmp(image->gradientColours, colours, 9), 0);
    const std::uint8_t open[10] = {2, 4, 4, 7, 5, 0, 6, 4, 4, 2};
    const std::uint8_t close[10] = {2, 3, 4, 3, 5, 0x10, 6, 0x0E, 4, 0};
    EXPECT_EQ(std::memcmp(image->fontPlaneOpen, open, 10), 0);
    EXPECT_EQ(std::memcmp(image->fontPlaneClose, close, 10), 0);
}

TEST(ShowImage, GradientPatternsFollowTheirRulesInTheirBlocks) {
    auto image = storedImage();
    // Reads step k of row r through the stored reference, which is an offset from the start of the
    // image. A pattern is 32 rows of 8 bytes, 256 in all, so the blocks lie 0x100 apart.
    auto at = [&](unsigned p, unsigned r, unsigned k) {
        return image->bytes()[image->gradientPatternRef[p].get() + r * 8 + k];
    };
    // Pattern 1 is the first block, pattern 0 the second.
    EXPECT_EQ(image->bytes()[0x588C + 31 * 8], 31);  // pattern 1, row 31
    EXPECT_EQ(image->bytes()[0x598C], 31);           // pattern 0, row 0
    for (unsigned r = 0; r < 32; ++r) {
        for (unsigned k = 0; k < 8; ++k) {
            EXPECT_EQ(at(0, r, k), 31 - r);
            EXPECT_EQ(at(1, r, k), r);
            EXPECT_EQ(at(2, r, k), k);
            EXPECT_EQ(at(3, r, k), 7 - k);
            EXPECT_EQ(at(4, r, k), r + k);
            EXPECT_EQ(at(5, r, k), r + 7 - k);
            EXPECT_EQ(at(6, r, k), 31 - r + k);
            // Pattern 4 mirrored both ways: (31 - r) + (7 - k) = 38 - r - k, from 38 at row 0,
            // step 0 down to 0 at row 31, step 7.
            EXPECT_EQ(at(7, r, k), 38 - r - k);
        }
    }
    // Pattern 8 runs from 0 at the centre to 18 in the corners.
    EXPECT_EQ(at(8, 15, 3), 0);
    EXPECT_EQ(at(8, 16, 4), 0);
    // 18 is 15 rows plus 3 steps, the way from a corner to the nearest of the four centre cells.
    EXPECT_EQ(at(8, 0, 0), 18);
    EXPECT_EQ(at(8, 31, 7), 18);
    EXPECT_EQ(at(8, 0, 7), 18);
    EXPECT_EQ(at(8, 31, 0), 18);
}

TEST(ShowImage, TuneCountAndEventsSitWhereTheLayoutSays) {
    auto image = storedImage();
    image->setTuneHeaderCount(0x1234);
    EXPECT_EQ(le16At(*image, 0x6521), 0x1234);
    // An event takes four bytes: the octave, then pitch and articulation sharing one byte (10 and
    // 5 make 0xA5), then a little-endian duration. Event 2490 fills 0x8C19 to 0x8C1C and so ends
    // right before bandY at 0x8C1D.
    setTuneEvent(*image, 2490, TuneEvent{3, 10, 5, 480});
    EXPECT_EQ(image->bytes()[0x8C19], 3);
    EXPECT_EQ(image->bytes()[0x8C1A], 0xA5);
    EXPECT_EQ(le16At(*image, 0x8C1B), 480);
    const TuneEvent back = tuneEventAt(*image, 2490);
    EXPECT_EQ(back.pitch, 10);
    EXPECT_EQ(back.articulation, 5);
}

TEST(ShowImage, BuiltinShowCarriesItsContent) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    const std::string_view script(reinterpret_cast<const char*>(image->scriptText), kScriptBytes);
    const auto end = script.find("[END]");
    // Stops the test here if the marker is absent, since the offsets below are all counted from
    // end; the 5 added to it is the length of "[END]".
    ASSERT_NE(end, std::string_view::npos);
    // After the marker, where the show never reads, only zeros and the record of the author's
    // line breaks (tests/author/script_test.cpp).
    const StoredScript stored = storedScript(image->scriptText);
    EXPECT_EQ(stored.text.size(), end + 5);
    EXPECT_FALSE(stored.lineBreaks.empty());
    const auto recordAt = script.find_first_not_of('\0', end + 5);
    EXPECT_GT(recordAt, kScriptBytes - 400)
        << "only zeros follow the end marker, then the line breaks";
    EXPECT_EQ(script.find('\n'), std::string_view::npos);
    // Slot 0 is a full 8x16 font: the letter A has pixels, the space has none.
    int bitsInA = 0;
    // A glyph is 16 bytes, one per row, so 'A' (65) starts at byte 1040 and the 256 glyphs of slot
    // 0 fill 4096 bytes.
    for (int r = 0; r < 16; ++r) {
        bitsInA += __builtin_popcount(image->customFonts['A' * 16 + r]);
    }
    EXPECT_GT(bitsInA, 10);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(image->customFonts[' ' * 16 + r], 0);
    }
    // ASSERT rather than EXPECT, so that a filled slot reports one failure and not thousands.
    for (std::size_t i = 4096; i < sizeof image->customFonts; ++i) {
        ASSERT_EQ(image->customFonts[i], 0) << "slots 1-4 are empty";
    }
    // Palette components are six-bit DAC values, hence at most 63.
    for (auto c : image->picturePalette) {
        ASSERT_LE(c, 63);
    }
}

}  // namespace
}  // namespace marquee
