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
        {"woff", test::bytesOf("wOFF" + std::string(40, '\0')), 0, "a WOFF web font"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readFontFile(c.bytes, c.rawHeight, error)) << c.what;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    }
}

// Subsets of DejaVu fonts (fixtures/fonts/DejaVu-COPYRIGHT): monospaced, in TrueType and in CFF
// outlines, and a proportional one too wide for the show's cells.
const char* const kMono = "DejaVuSansMono-cp437-subset.ttf";
const char* const kMonoCff = "DejaVuSansMono-cff-subset.otf";
const char* const kWide = "DejaVuSans-wide-subset.ttf";

std::vector<std::uint8_t> glyphOf(const FontGlyphs& font, unsigned c) {
    return {font.glyphs.begin() + c * font.height, font.glyphs.begin() + (c + 1) * font.height};
}

// At 16 rows DejaVu's line (ascender 1901, descender 483 in a 2048 em) fits at 14 pixels to the
// em: 13 rows above the baseline, 3 below, and an advance of 8 pixels. At 8 rows, 7 to the em:
// 6 and 2, and an advance of 4, centred.
TEST(FontFiles, TrueTypeGlyphsAreDrawnOnTheBaselineOfTheirCell) {
    using Rows = std::vector<std::uint8_t>;
    const struct {
        const char* file;
        unsigned size;
        unsigned code;
        Rows rows;
    } cases[] = {
        // Ten rows of capital standing on the baseline, below row 12.
        {kMono,
         16,
         'H',
         {0, 0, 0, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0, 0, 0}},
        // The descender reaches the last row.
        {kMono,
         16,
         'g',
         {0, 0, 0, 0, 0, 0x3A, 0x26, 0x42, 0x42, 0x42, 0x42, 0x26, 0x3A, 0x02, 0x06, 0x3C}},
        // A diaeresis above the ascender's capital, at code page 437's 8Eh.
        {kMono,
         16,
         0x8E,
         {0x24, 0, 0, 0x18, 0x3C, 0x24, 0x24, 0x24, 0x66, 0x7E, 0x42, 0xC3, 0xC3, 0, 0, 0}},
        // The full block overhangs the line and the advance by a pixel each way: cut to the cell.
        {kMono, 16, 0xDB, Rows(16, 0xFF)},
        {kMono, 16, 0xC4, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
        {kMono, 8, 'H', {0, 0x14, 0x14, 0x1C, 0x14, 0x14, 0, 0}},
        {kMono, 8, 0xDB, Rows(8, 0x3C)},
        // The same outlines in CFF curves, as an .otf has them.
        {kMonoCff,
         16,
         'H',
         {0, 0, 0, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0, 0, 0}},
        // Too wide at 16 rows, a proportional font fits at 8: its W takes 7 pixels.
        {kWide, 8, 'W', {0, 0x92, 0xB4, 0x74, 0x6C, 0x6C, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " size " + std::to_string(c.size) + " code " +
                     std::to_string(c.code));
        std::string error;
        const auto font = readOutlineFont(consoleFont(c.file), c.size, error);
        ASSERT_TRUE(font) << error;
        ASSERT_EQ(font->height, c.size);
        ASSERT_EQ(font->glyphs.size(), 256u * c.size);
        EXPECT_EQ(glyphOf(*font, c.code), c.rows);
        EXPECT_EQ(glyphOf(*font, ' '), Rows(c.size, 0));
    }
    // Named without a size (as the font fuzz target and other callers do), 16 rows.
    std::string error;
    const auto bySignature = readFontFile(consoleFont(kMono), 0, error);
    ASSERT_TRUE(bySignature) << error;
    EXPECT_EQ(bySignature->glyphs, readOutlineFont(consoleFont(kMono), 16, error)->glyphs);
}

TEST(FontFiles, ATrueTypeFontListsTheCharactersItLacksAndLeavesThemBlank) {
    std::string error;
    const auto font = readOutlineFont(consoleFont(kMono), 16, error);
    ASSERT_TRUE(font) << error;
    // The subset has printable ASCII and e acute, A diaeresis, sharp s, full block, two box
    // lines, light shade; NUL, space and the no-break space draw nothing in any font.
    const std::vector<unsigned> has = {0x82, 0x8E, 0xE1, 0xDB, 0xC4, 0xB3, 0xB0};
    std::vector<std::uint8_t> lacks;
    for (unsigned c = 1; c < 0xFF; ++c) {
        if ((c < 0x20 || c > 0x7E) && std::find(has.begin(), has.end(), c) == has.end()) {
            lacks.push_back(static_cast<std::uint8_t>(c));
        }
    }
    EXPECT_EQ(font->missing, lacks);
    for (const unsigned c : lacks) {
        EXPECT_EQ(glyphOf(*font, c), std::vector<std::uint8_t>(16, 0)) << c;
    }
    for (const unsigned c : has) {
        EXPECT_NE(glyphOf(*font, c), std::vector<std::uint8_t>(16, 0)) << c;
    }
}

// Whatever the bytes, the reader draws a whole font or says why not: a font too wide, cut
// short, damaged anywhere, or no font at all.
TEST(FontFiles, UnusableTrueTypeFontsAreRefusedWithTheReason) {
    const auto mono = consoleFont(kMono);
    auto cut = mono;
    cut.resize(3000);
    auto noTables = mono;
    noTables.resize(12);
    auto lyingDirectory = mono;
    lyingDirectory[12 + 12] = 0x7F;  // the first table's length: two gigabytes
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        unsigned size;
        const char* says;
    } cases[] = {
        {"proportional", consoleFont(kWide), 16,
         "too wide for the show's 8-pixel cells at size 16: its widest character, 'W' (U+0057, "
         "code 57h), is 14 pixels wide (by its advance"},
        {"proportional, smaller", consoleFont(kWide), 10, "'W' (U+0057, code 57h), is 9 pixels"},
        {"cut short", cut, 16, "cut short or damaged: its '"},
        {"no tables", noTables, 16, "its table directory is empty or cut short"},
        {"a table past the end", lyingDirectory, 16, "runs past the end of the file"},
        {"a collection of nothing", test::bytesOf("ttcf\0\1\0\0"), 16, "collection cut short"},
        {"a signature alone", test::bytesOf(std::string("OTTO", 4) + std::string(200, '\0')), 16,
         "its table directory is empty"},
        {"no font", test::bytesOf("STARTFONT 2.1\n"), 16, "not a TrueType or OpenType font"},
        {"size 0", mono, 0, "size 0 is outside 1-16"},
        {"size 17", mono, 17, "size 17 is outside 1-16"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readOutlineFont(c.bytes, c.size, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
    // Every byte of the file changed in turn, at 16 rows and at 5: a font or a reason, never
    // a crash (the sanitizer build runs this too).
    for (std::size_t at = 0; at < mono.size(); at += 7) {
        auto damaged = mono;
        damaged[at] ^= 0xA5;
        for (const unsigned size : {16u, 5u}) {
            std::string error;
            const auto font = readOutlineFont(damaged, size, error);
            if (font) {
                EXPECT_EQ(font->glyphs.size(), 256u * size) << at;
            } else {
                EXPECT_FALSE(error.empty()) << at;
            }
        }
    }
}

}  // namespace
}  // namespace marquee
