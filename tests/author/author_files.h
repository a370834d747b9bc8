// Helpers for the authoring tests: files in and out, and pictures to feed the readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "author/picture.h"
#include "files/png_writer.h"
#include "support/run_helpers.h"

namespace marquee::test {

// A file that cannot be opened gives an empty vector, just as an empty file does, so consoleFont
// checks for that.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators take the bytes raw; istream_iterator would skip those that look like
    // whitespace.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A 320x200 picture of 60 colours in bands and diagonals, palette in 6-bit steps.
struct TestPicture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200);
    std::uint8_t palette[768] = {};
    TestPicture() {
        for (int i = 0; i < 60; ++i) {
            palette[i * 3 + 0] = static_cast<std::uint8_t>(i);
            // The remainder keeps green within 0-63: entry 10 gives 70 % 64 = 6.
            palette[i * 3 + 1] = static_cast<std::uint8_t>((i * 7) % 64);
            palette[i * 3 + 2] = static_cast<std::uint8_t>(63 - i);
        }
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // The last pixel sums to 45 + 39 + 2 = 86 and wraps to 26, so no pixel uses an
                // entry past 59.
                pixels[y * 320 + x] = static_cast<std::uint8_t>((x / 7 + y / 5 + (x + y) % 3) % 60);
            }
        }
    }
    // Encodes the members as they stand now, so a test can change the palette first, as oldPicture
    // does.
    std::vector<std::uint8_t> png() const {
        return encodeIndexedPng(320, 200, pixels.data(), palette);
    }
};

}  // namespace marquee::test
