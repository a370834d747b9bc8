// Build-time generator: the Windows player's icon, drawn here rather than kept as a binary.
// A little monitor showing a dusk sky with a bright band of text across it, at the sizes
// Windows asks for (16 to 64 pixels), each as a 32-bit image with its transparency mask.
//   marquee_icon OUT.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// The picture at `size` pixels, top row first.
std::vector<Rgba> draw(int size) {
    std::vector<Rgba> px(static_cast<std::size_t>(size) * size, Rgba{0, 0, 0, 0});
    const double s = size / 16.0;
    const int bezel = std::max(1, static_cast<int>(std::lround(s)));
    const int top = static_cast<int>(std::lround(2 * s));
    const int bottom = size - static_cast<int>(std::lround(2 * s));
    const int bandTop = static_cast<int>(std::lround(7 * s));
    const int bandBottom = static_cast<int>(std::lround(10 * s));
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba& p = px[static_cast<std::size_t>(y) * size + x];
            const bool edge =
                x < bezel || x >= size - bezel || y < top + bezel || y >= bottom - bezel;
            if (edge) {
                p = {0x55, 0x55, 0x60, 0xFF};
                continue;
            }
            // Dusk: deep blue at the top to orange at the horizon.
            const double t = static_cast<double>(y - top) / (bottom - top);
            p = {static_cast<std::uint8_t>(20 + 220 * t), static_cast<std::uint8_t>(10 + 90 * t),
                 static_cast<std::uint8_t>(110 - 80 * t), 0xFF};
            if (y >= bandTop && y < bandBottom) {
                // The band: yellow letters on black, a gap every few columns.
                const int column = static_cast<int>((x - bezel) / std::max(1.0, s));
                const bool lit = column % 3 != 2 && ((y - bandTop) + column) % 4 != 3;
                p = lit ? Rgba{0xFF, 0xE0, 0x30, 0xFF} : Rgba{0, 0, 0, 0xFF};
            }
        }
    }
    return px;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One icon image: a BITMAPINFOHEADER of twice the height, the pixels bottom row first as
// BGRA, then the 1-bit mask (rows padded to 32 bits), set where the icon is transparent.
std::vector<std::uint8_t> imageData(int size) {
    const std::vector<Rgba> px = draw(size);
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size * 2));
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i) {
        put32(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& p = px[static_cast<std::size_t>(y) * size + x];
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    }
    const int maskRow = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < size; ++x) {
            if (px[static_cast<std::size_t>(y) * size + x].a == 0) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: marquee_icon OUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64};
    constexpr int count = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : sizes) {
        images.push_back(imageData(size));
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, count);
    std::uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[static_cast<std::size_t>(i)].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[static_cast<std::size_t>(i)].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "marquee_icon: %s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
