// Custom fonts from the files authors have: PSF1/PSF2 console fonts (also gzip-compressed, as
// Debian's .psf.gz are), BDF fonts, raw files of 256 glyphs of h bytes, and TrueType or
// OpenType fonts drawn at a chosen size. The result is 256 glyphs in code page 437 order, one
// byte a row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marquee {

struct FontGlyphs {
    unsigned height = 0;                // 1-16
    std::vector<std::uint8_t> glyphs;   // 256 x height bytes
    std::vector<std::uint8_t> missing;  // CP437 codes the font had no glyph for (left blank)
};

// `rawHeight` 0 takes a raw file's height from its size (size / 256). A TrueType or OpenType
// font is drawn 16 rows high.
std::optional<FontGlyphs> readFontFile(std::span<const std::uint8_t> bytes, unsigned rawHeight,
                                       std::string& error);

// TrueType and OpenType fonts (.ttf, .otf, .ttc), told by their first four bytes.
bool isOutlineFont(std::span<const std::uint8_t> bytes);

// Draws a TrueType or OpenType font (a collection's first font) in cells of 8 pixels by `size`
// rows (1-16), one bit a pixel: at the largest whole pixels to the em at which the font's
// ascender and descender, each rounded to whole pixels, fit `size` rows; that line centred in
// the cell (an odd spare row below it), each glyph centred across by its advance. A font with a
// character wider than 8 pixels by its advance, or 9 by its ink, is refused and the widest
// named. Ink past the cell (the pixel that block and box-drawing characters overhang, and what
// lies above the ascender or below the descender) is cut. NUL, space and the no-break space are
// blank; `missing` lists the other codes the font has no glyph, or an empty one, for. A file
// whose tables run past its end is refused, not drawn blank.
std::optional<FontGlyphs> readOutlineFont(std::span<const std::uint8_t> bytes, unsigned size,
                                          std::string& error);

std::optional<FontGlyphs> readBdf(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<FontGlyphs> readRawFont(std::span<const std::uint8_t> bytes, unsigned height,
                                      std::string& error);

}  // namespace marquee
