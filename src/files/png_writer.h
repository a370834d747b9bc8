// PNG files of the emulated display and of show pictures: the one PNG encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
                     const std::uint8_t* pixels, const std::uint8_t* palette6, std::string& error);
// An 8-bit RGB PNG, for captures and screenshots.
bool writeRgbPng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgb,
                 std::string& error);
// An 8-bit RGB PNG with an alpha channel (the desktop icon).
bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::uint8_t* rgba, std::string& error);

}  // namespace marquee
