// Custom fonts: a console PSF2 with a Unicode table, BDF, raw, and the limits of a slot.
#include <gtest/gtest.h>

#include "author/font_file.h"
#include "author/psf.h"
#include "author_files.h"

namespace marquee {
namespace {

// Two of Debian's console fonts, kept beside the tests (fixtures/fonts) so that the suite
// does not depend on the console-setup package.
std::vector<std::uint8_t> consoleFont(const std::string& name) {
    const auto bytes = test::readBytes(MARQUEE_SOURCE_DIR "/tests/author/fixtures/fonts/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

TEST(FontFiles, ConsoleSetupPsf2IsPlacedInCodePage437OrderByItsUnicodeTable) {
    const auto bytes = consoleFont("Uni2-Terminus12x6.psf");
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_EQ(bytes[0], 0x72);  // PSF2
    std::string error;
    const auto psf = parsePsf(bytes, error);
    ASSERT_TRUE(psf) << error;
    ASSERT_FALSE(psf->unicode.empty());
    const auto font = readFontFile(bytes, 0, error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->height, 12u);
    auto glyph = [&](unsigned c) {
        return std::vector<std::uint8_t>(font->glyphs.begin() + c * 12,
                                         font->glyphs.begin() + (c + 1) * 12);
    };
    auto fileGlyph = [&](char32_t u) {
        for (const auto& [cp, g] : psf->unicode) {
            if (cp == u) {
                return std::vector<std::uint8_t>(psf->bitmaps.begin() + g * 12,
                                                 psf->bitmaps.begin() + (g + 1) * 12);
            }
        }
        return std::vector<std::uint8_t>{};
    };
    // Full block, box drawing and accented letters land at their code page 437 codes.
    EXPECT_EQ(glyph(0xDB), std::vector<std::uint8_t>(12, 0xFC));  // 6 pixels wide, all set
    EXPECT_EQ(glyph(0xC4), fileGlyph(0x2500));
    EXPECT_EQ(glyph(0x82), fileGlyph(0x00E9));
    EXPECT_EQ(glyph('A'), fileGlyph('A'));
    EXPECT_NE(glyph(0x82), glyph('e'));
}

TEST(FontFiles, Psf2WrittenForUnpackReadsBackIdentically) {
    std::vector<std::uint8_t> glyphs(256 * 10);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    std::string error;
    const auto font = readFontFile(writePsf2Cp437(glyphs, 10), 0, error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->glyphs, glyphs);
    EXPECT_TRUE(font->missing.empty());
}

TEST(FontFiles, BdfGlyphsAreSetOnTheBaselineOfTheirCell) {
    const std::string bdf =
        "STARTFONT 2.1\nFONT test\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -2\n"
        "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nCHARS 2\n"
        "STARTCHAR A\nENCODING 65\nBBX 4 3 1 0\nBITMAP\nF0\n90\nF0\nENDCHAR\n"
        "STARTCHAR shade\nENCODING 9617\nBBX 8 8 0 "
        "-2\nBITMAP\n55\nAA\n55\nAA\n55\nAA\n55\nAA\nENDCHAR\n"
        "ENDFONT\n";
    std::string error;
    const auto font = readFontFile(test::bytesOf(bdf), 0, error);
    ASSERT_TRUE(font) << error;
    ASSERT_EQ(font->height, 8u);
    // Cell rows 0-7 span 6 above the baseline to 2 below; 'A' stands on the baseline (rows 3-5).
    const std::vector<std::uint8_t> a(font->glyphs.begin() + 'A' * 8,
                                      font->glyphs.begin() + 'A' * 8 + 8);
    EXPECT_EQ(a, (std::vector<std::uint8_t>{0, 0, 0, 0x78, 0x48, 0x78, 0, 0}));
    EXPECT_EQ(font->glyphs[0xB0 * 8], 0x55);  // U+2591 is code page 437's B0h
}

TEST(FontFiles, UnusableFontsAreClearErrors) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        unsigned rawHeight;
        const char* expect;
    } cases[] = {
        {"raw of a wrong size", std::vector<std::uint8_t>(1000), 0, "not 256 glyphs"},
        {"raw too high", std::vector<std::uint8_t>(256 * 17), 0, "outside 1-16"},
        {"raw height not matching", std::vector<std::uint8_t>(256 * 8), 14, "has 3584 bytes"},
        {"psf2 too wide", consoleFont("Lat15-Terminus28x14.psf"), 0, "14 pixels wide"},
        {"bdf too wide", test::bytesOf("STARTFONT 2.1\nFONTBOUNDINGBOX 10 12 0 0\nENDFONT\n"), 0,
         "10 pixels wide"},
        {"psf truncated", {0x36, 0x04, 0x00, 0x08, 1, 2, 3}, 0, "truncated"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readFontFile(c.bytes, c.rawHeight, error)) << c.what;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
}  // namespace marquee
