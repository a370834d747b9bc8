// PC Screen Font (PSF1 and PSF2) console fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace marquee {

struct PsfFont {
    unsigned glyphCount = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned bytesPerGlyph = 0;
    std::vector<std::uint8_t> bitmaps;
    // (code point, glyph index) for every single code point of the Unicode table; sequences
    // are left out.
    std::vector<std::pair<char32_t, unsigned>> unicode;
};

// Parses a PSF1 or PSF2 file; on failure returns nothing and says why in `error`.
std::optional<PsfFont> parsePsf(std::span<const std::uint8_t> bytes, std::string& error);

// 256 glyphs of `font.height` bytes in code page 437 order, one byte per row with bit 7 the
// leftmost pixel (the first 8 columns of a wider glyph). Through the Unicode table when the
// font has one, else the glyphs in file order. Characters the font lacks are blank; their
// codes are appended to `missing`.
std::vector<std::uint8_t> psfToCp437(const PsfFont& font, std::vector<std::uint8_t>* missing);

}  // namespace marquee

namespace marquee {

// A PSF2 file of 256 glyphs, 8 pixels wide and `height` rows, with a Unicode table that gives
// each glyph its code page 437 character.
std::vector<std::uint8_t> writePsf2Cp437(std::span<const std::uint8_t> glyphs, unsigned height);

}  // namespace marquee
