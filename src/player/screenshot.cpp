// The Linux player's screenshots: an indexed PNG written without a compression library, its
// rows in stored deflate blocks. A player carries no image library, and a screenshot of
// 320 x 200 or 720 x 400 pixels at a byte each is 64 or 288 KB as it is.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "live/screenshot.h"

namespace marquee {

namespace {

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < out.size(); ++i) {
        crc = kCrcTable[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    }
    putBe32(out, crc ^ 0xFFFFFFFFu);
}

// The picture as an 8-bit indexed PNG with its whole palette.
std::vector<std::uint8_t> storedPng(const IndexedPicture& picture) {
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBe32(header, static_cast<std::uint32_t>(width));
    putBe32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "PLTE", std::vector<std::uint8_t>(picture.palette8, picture.palette8 + 768));
    // Each row after its filter byte (none), in stored blocks of at most 65535 bytes.
    std::vector<std::uint8_t> raw;
    raw.reserve(height * (width + 1));
    for (std::size_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), picture.indices + y * width, picture.indices + (y + 1) * width);
    }
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + n == raw.size() ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(n));
        zlib.push_back(static_cast<std::uint8_t>(n >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~n));
        zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(zlib, (b << 16) | a);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace

// A packed program carries no description of its show: its screenshots have no text.
void saveScreenshot(const IndexedPicture& picture, const std::string& showName,
                    const std::vector<PngChunk>&) {
    const std::string stem = screenshotStem(showName);
    const std::filesystem::path name =
        freeScreenshotName(screenshotFolder(std::getenv("XDG_PICTURES_DIR")), stem);
    std::string error = stem + "-0001.png to " + stem + "-9999.png all exist";
    if (!name.empty()) {
        const std::vector<std::uint8_t> png = storedPng(picture);
        if (writeFileAtomically(name, png.data(), png.size(), error)) {
            std::printf("marquee: screenshot %s\n", name.string().c_str());
            std::fflush(stdout);
            return;
        }
    }
    std::fprintf(stderr, "marquee: no screenshot: %s\n", error.c_str());
}

}  // namespace marquee
