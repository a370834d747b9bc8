// BMP: Windows bitmaps of 8 bits, plain or RLE8.
#include <cstring>

#include "author/picture.h"
#include "author/picture_bytes.h"

namespace marquee {

using namespace picture_bytes;

std::optional<DecodedImage> decodeBmp(Bytes b, std::string& error) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        error = "not a BMP file";
        return std::nullopt;
    }
    const std::uint32_t dataAt = le32(b, 10);
    const std::uint32_t dib = le32(b, 14);
    if (dib < 40 || dib > b.size() - 14) {
        error = "BMP: only Windows BMP files (header of 40 bytes or more) are read";
        return std::nullopt;
    }
    const auto w = static_cast<std::int32_t>(le32(b, 18));
    const auto hRaw = static_cast<std::int32_t>(le32(b, 22));
    const std::uint16_t bpp = le16(b, 28);
    const std::uint32_t compression = le32(b, 30);
    std::uint32_t colours = le32(b, 46);
    if (bpp != 8 || compression > 1) {
        error = "BMP: " + std::to_string(bpp) + "-bit" + (compression > 1 ? " compressed" : "") +
                " picture; only 8-bit BMP files, plain or RLE8, are read";
        return std::nullopt;
    }
    const bool topDown = hRaw < 0;
    const std::int64_t h = topDown ? -static_cast<std::int64_t>(hRaw) : hRaw;
    if (w <= 0 ||
        !sizeAcceptable(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), error)) {
        if (error.empty()) {
            error = "BMP: bad width";
        }
        return std::nullopt;
    }
    if (colours == 0 || colours > 256) {
        colours = 256;
    }
    DecodedImage img;
    img.width = static_cast<unsigned>(w);
    img.height = static_cast<unsigned>(h);
    img.indexed = true;
    const std::size_t palAt = 14 + dib;
    for (std::uint32_t i = 0; i < colours && palAt + i * 4 + 3 < b.size(); ++i) {
        img.palette8[i * 3 + 0] = b[palAt + i * 4 + 2];
        img.palette8[i * 3 + 1] = b[palAt + i * 4 + 1];
        img.palette8[i * 3 + 2] = b[palAt + i * 4 + 0];
    }
    img.pixels.assign(std::size_t{img.width} * img.height, 0);
    // Pixels never start inside the headers: an offset there (0, say) would decode the
    // header bytes as pixels.
    if (dataAt < palAt) {
        error =
            "BMP: the pixel data offset (" + std::to_string(dataAt) + ") points into the header";
        return std::nullopt;
    }
    if (dataAt > b.size()) {
        error = "BMP: file is truncated";
        return std::nullopt;
    }
    if (compression == 1) {
        // RLE8: (count, colour) runs; a zero count escapes to end of line (0), end of picture
        // (1), a move (2, dx, dy) or a run of literal bytes padded to an even length.
        std::size_t at = dataAt;
        std::size_t x = 0, row = 0;  // row counted from the bottom
        auto put = [&](std::uint8_t v) {
            if (x < img.width && row < img.height) {
                const std::size_t y = topDown ? row : img.height - 1 - row;
                img.pixels[y * img.width + x] = v;
            }
            ++x;
        };
        bool ended = false;
        while (!ended && at + 1 < b.size() && row < img.height) {
            const std::uint8_t n = b[at], v = b[at + 1];
            at += 2;
            if (n > 0) {
                for (unsigned k = 0; k < n; ++k) {
                    put(v);
                }
            } else if (v == 0) {
                x = 0;
                ++row;
            } else if (v == 1) {
                ended = true;
            } else if (v == 2) {
                if (at + 1 >= b.size()) {
                    break;
                }
                x += b[at];
                row += b[at + 1];
                at += 2;
            } else {
                if (v > b.size() - at) {
                    error = "BMP: RLE8 data is truncated";
                    return std::nullopt;
                }
                for (unsigned k = 0; k < v; ++k) {
                    put(b[at + k]);
                }
                at += v + (v & 1);
            }
        }
        // Data that stops short of its end-of-picture mark with rows still to fill is a cut
        // file, not a picture whose remaining rows are colour 0.
        if (!ended && row < img.height) {
            error = "BMP: RLE8 data is truncated (it ends at row " + std::to_string(row) + " of " +
                    std::to_string(img.height) + " without its end-of-picture mark)";
            return std::nullopt;
        }
        return img;
    }
    const std::size_t stride = (img.width + 3) & ~std::size_t{3};
    if (stride * img.height > b.size() - dataAt) {
        error = "BMP: file is truncated";
        return std::nullopt;
    }
    for (unsigned y = 0; y < img.height; ++y) {
        const unsigned srcRow = topDown ? y : img.height - 1 - y;
        std::memcpy(img.pixels.data() + std::size_t{y} * img.width,
                    b.data() + dataAt + srcRow * stride, img.width);
    }
    return img;
}

}  // namespace marquee
