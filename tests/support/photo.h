// A truecolour picture as a camera gives one: thousands of colours, none of them on purpose in
// any palette entry. Dark, so that light text stands out on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/png_writer.h"

namespace marquee::test {

inline bool writePhoto(const std::filesystem::path& file, unsigned w, unsigned h,
                       std::string& error) {
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(20 + x * 70 / w);
            p[1] = static_cast<std::uint8_t>(10 + y * 60 / h);
            p[2] = static_cast<std::uint8_t>(40 + (x * 7 + y * 3) % 50);
        }
    }
    return writeRgbPng(file, static_cast<int>(w), static_cast<int>(h), rgb.data(), error);
}

}  // namespace marquee::test
