// Custom fonts from the files authors have: PSF1/PSF2 console fonts (also gzip-compressed, as
// Debian's .psf.gz are), BDF fonts, or raw files of 256 glyphs of h bytes. The result is 256 glyphs in code page 437 order, one byte a row.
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

// `rawHeight` 0 takes a raw file's height from its size (size / 256).
std::optional<FontGlyphs> readFontFile(std::span<const std::uint8_t> bytes, unsigned rawHeight,
                                       std::string& error);

std::optional<FontGlyphs> readBdf(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<FontGlyphs> readRawFont(std::span<const std::uint8_t> bytes, unsigned height,
                                      std::string& error);

}  // namespace marquee
