// PNG files of the emulated display and of show pictures, through libpng. The recorder's
// refresh captures have a writer of their own (record/capture_png_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/png_text.h"

namespace marquee {

enum class PngCompression {
    fast,   // captures: many and large, where speed matters more than size
    small,  // files an author keeps
};

// An 8-bit indexed PNG in memory; `palette6` holds 256 six-bit RGB triples, stored with
// dacTo8. Empty when libpng fails.
std::vector<std::uint8_t> encodeIndexedPng(int width, int height, const std::uint8_t* pixels,
                                           const std::uint8_t* palette6,
                                           PngCompression compression = PngCompression::small);

// The same written to a file (atomically), for captures.
bool writeIndexedPng(const std::filesystem::path& path, int width, int height,
                     const std::uint8_t* pixels, const std::uint8_t* palette6, std::string& error,
                     const std::vector<PngChunk>& text = {});
// An 8-bit RGB PNG, with `text` chunks (the show's description, pngTextChunks) after its header.
bool writeRgbPng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgb,
                 std::string& error, const std::vector<PngChunk>& text = {});
// An 8-bit RGB PNG with an alpha channel (the desktop icon).
bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::uint8_t* rgba, std::string& error);

// Renumbers `count` indexes into `palette8` (256 eight-bit RGB triples) so that each colour they
// show has one entry, numbered in the order of first use, and moves those colours to the front
// of `palette8`; returns how many there are. The pixels show the same colours as before.
unsigned packColours(std::uint8_t* indices, std::size_t count, std::uint8_t* palette8);
// An indexed PNG of the picture as it looks: `colours` entries of `palette8` (eight-bit RGB
// triples), every index below `colours`. Written as compactly as a quick compression allows,
// at 1, 2, 4 or 8 bits a pixel as the colours need.
bool writeColourPng(const std::filesystem::path& path, int width, int height,
                    const std::uint8_t* indices, const std::uint8_t* palette8, unsigned colours,
                    std::string& error, const std::vector<PngChunk>& text = {});

}  // namespace marquee
