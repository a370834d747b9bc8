/*
 * Checks decodeUtf8 on well-formed and malformed bytes, then appendUtf8 by decoding what it wrote,
 * and last a small font whose Unicode table goes through parsePsf. The decoder takes a position by
 * reference, so each check covers both the returned character and where the position ends up.
 */
#include "author/utf8.h"

#include <gtest/gtest.h>

#include <vector>

#include "author/psf.h"

namespace marquee {
namespace {

struct Utf8Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<char32_t> decoded;
    std::size_t next;  // where decoding carries on
};

TEST(Utf8, DecodesOnlyTheShortestFormOfAScalarValue) {
    // A rejected sequence moves the position past its lead byte alone, so the bytes after it are
    // looked at again: after C3 41 the 'A' is still to be read. The cut-short E2 96 is a correct
    // beginning, and both its bytes are used up.
    const Utf8Case cases[] = {
        {"ASCII", {0x41}, U'A', 1},
        {"two bytes", {0xC3, 0xA9}, U'é', 2},
        {"three bytes", {0xE2, 0x96, 0x91}, U'░', 3},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, U'\U0001F600', 4},
        {"highest", {0xF4, 0x8F, 0xBF, 0xBF}, U'\U0010FFFF', 4},
        {"overlong two", {0xC1, 0x81}, std::nullopt, 1},
        {"overlong three", {0xE0, 0x81, 0x81}, std::nullopt, 1},
        {"overlong four", {0xF0, 0x80, 0x81, 0x81}, std::nullopt, 1},
        {"first surrogate", {0xED, 0xA0, 0x80}, std::nullopt, 1},
        {"last surrogate", {0xED, 0xBF, 0xBF}, std::nullopt, 1},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, std::nullopt, 1},
        {"F5 lead", {0xF5, 0x80, 0x80, 0x80}, std::nullopt, 1},
        {"lone continuation", {0x80, 0x41}, std::nullopt, 1},
        {"bad continuation", {0xC3, 0x41}, std::nullopt, 1},
        {"cut short", {0xE2, 0x96}, std::nullopt, 2},
    };
    for (const Utf8Case& c : cases) {
        std::size_t at = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, at), c.decoded) << c.name;
        EXPECT_EQ(at, c.next) << c.name;
    }
}

TEST(Utf8, EncodesEveryScalarValueSoThatItDecodesBack) {
    // The values sit on the edges of the encoded lengths: U+07FF is the last with two bytes,
    // U+0800 the first with three, U+10000 the first with four.
    for (const char32_t u :
         {U'\0', U'A', U'\u00E9', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
        std::string text;
        appendUtf8(text, u);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        std::size_t at = 0;
        EXPECT_EQ(decodeUtf8(bytes, at), u);
        EXPECT_EQ(at, bytes.size());
    }
    std::string bad;
    // A surrogate has no UTF-8 form, so U+FFFD is written in its place.
    appendUtf8(bad, 0xD800);
    EXPECT_EQ(bad, "\xEF\xBF\xBD");
}

// A PSF2 font's Unicode table is read with the same strict decoder: an overlong 'A', a
// surrogate and a value past U+10FFFF name no character.
TEST(Utf8, APsf2UnicodeTableMapsOnlyWellFormedSequences) {
    std::vector<std::uint8_t> font = {0x72, 0xB5, 0x4A, 0x86};
    // Seven little-endian words after the four magic bytes make 4 + 28 = 32 bytes, the header size
    // given by the second word.
    for (const std::uint32_t v : {0u, 32u, 1u, 4u, 1u, 1u, 8u}) {  // 4 glyphs of 8x1
        for (int i = 0; i < 4; ++i) {
            font.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    font.insert(font.end(), {0x11, 0x22, 0x33, 0x44});
    // FF closes each glyph's list. The first three lists yield nothing but must still be counted,
    // or é would not belong to glyph 3.
    font.insert(font.end(), {0xC1, 0x81, 0xFF, 0xED, 0xA0, 0x80, 0xFF, 0xF4, 0x90, 0x80, 0x80, 0xFF,
                             0xC3, 0xA9, 0xFF});
    std::string error;
    const auto psf = parsePsf(font, error);
    ASSERT_TRUE(psf) << error;
    ASSERT_EQ(psf->unicode.size(), 1u);
    EXPECT_EQ(psf->unicode[0], (std::pair<char32_t, unsigned>{U'é', 3}));
}

}  // namespace
}  // namespace marquee
