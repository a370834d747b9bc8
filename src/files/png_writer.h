// PNG files of the emulated display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace marquee {

// An 8-bit indexed PNG; `palette6` holds 256 six-bit RGB triples, stored as (c * 255 + 31) / 63.
bool writeIndexedPng(const std::filesystem::path& path, int width, int height,
                     const std::uint8_t* pixels, const std::uint8_t* palette6, std::string& error);
// An 8-bit RGB PNG.
bool writeRgbPng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgb,
                 std::string& error);
// An 8-bit RGB PNG with an alpha channel (the desktop icon).
bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::uint8_t* rgba, std::string& error);

}  // namespace marquee
