// Custom fonts: a console PSF2 with a Unicode table, BDF, raw, and the limits of a slot.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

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

// gzip as gzip writes it: one member, or the data cut into several.
std::vector<std::uint8_t> gzipped(std::span<const std::uint8_t> data, std::size_t members = 1) {
    std::vector<std::uint8_t> out;
    const std::size_t part = (data.size() + members - 1) / members;
    for (std::size_t at = 0; at < data.size(); at += part) {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        const std::size_t n = std::min(part, data.size() - at);
        std::vector<std::uint8_t> buffer(deflateBound(&z, n));
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.insert(out.end(), buffer.begin(), buffer.begin() + (buffer.size() - z.avail_out));
        deflateEnd(&z);
    }
    return out;
}

// Debian's console fonts are .psf.gz: read as setfont reads them, and refused clearly when the
// compressed data is damaged, cut short, or would inflate past any font.
TEST(FontFiles, GzipCompressedFontsReadAsTheirContents) {
    const auto psf = consoleFont("Uni2-Terminus12x6.psf");
    std::string error;
    const auto plain = readFontFile(psf, 0, error);
    ASSERT_TRUE(plain) << error;
    const std::vector<std::uint8_t> raw(256 * 8, 0x18);
    const auto gz = gzipped(psf);
    auto cut = gz;
    cut.resize(gz.size() / 2);
    auto damaged = gz;
    damaged[gz.size() / 2] ^= 0xFF;
    const std::vector<std::uint8_t> huge(std::size_t{3} << 20, 0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        unsigned height;  // of the font read, or 0 when refused
        const char* says;
    } cases[] = {
        {"psf.gz", gz, 12, nullptr},
        {"psf.gz of three members", gzipped(psf, 3), 12, nullptr},
        {"raw.gz", gzipped(raw), 8, nullptr},
        {"cut short", cut, 0, "a gzip-compressed font, but its gzip data is damaged or cut short"},
        {"damaged", damaged, 0, "a gzip-compressed font, but its gzip data is damaged"},
        {"a bomb", gzipped(huge), 0, "holds more than 1048576 bytes"},
        {"twice", gzipped(gz), 0, "compressed twice over"},
        {"bzip2", test::bytesOf("BZh91AY&SY"), 0, "compressed with bzip2 or xz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        const auto font = readFontFile(c.bytes, 0, error);
        if (c.height == 0) {
            EXPECT_FALSE(font);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(font) << error;
        EXPECT_EQ(font->height, c.height);
        if (c.height == 12) {
            EXPECT_EQ(font->glyphs, plain->glyphs);
        }
    }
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
