// Build-time tool: draws marquee's desktop icon from the built-in show's picture, the sunset
// cut square as the monitor's 4:3 shape shows it, set in a dark rounded bezel like the front
// of a monitor of the time.
//   marquee_icon OUT_DIR SIZE...   writes OUT_DIR/SIZExSIZE/apps/marquee.png for each size
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/png_writer.h"
#include "layout/dac.h"
#include "show/builtin_show.h"

namespace {

using marquee::ShowImage;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// A 320x200 pixel is 1.2 times as tall as wide on a 4:3 screen: 240 columns by the 200 rows
// look square. The cut is centred on the sun.
constexpr double kCutLeft = 40.0;
constexpr double kCutWidth = 240.0;

double toLinear(std::uint8_t c) { return std::pow(c / 255.0, 2.2); }
std::uint8_t toByte(double linear) {
    const double v = std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2) * 255.0 + 0.5;
    return static_cast<std::uint8_t>(v);
}

// Inside a square of side `side` at (0,0) with corners rounded to `radius`.
bool insideRounded(double x, double y, double side, double radius) {
    if (x < 0 || y < 0 || x >= side || y >= side) {
        return false;
    }
    const double cx = std::clamp(x, radius, side - radius);
    const double cy = std::clamp(y, radius, side - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

std::vector<std::uint8_t> drawIcon(const ShowImage& show, int size) {
    std::vector<double> linear(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) {
        linear[static_cast<std::size_t>(i)] = toLinear(marquee::dacTo8(show.picturePalette[i]));
    }
    const double side = size;
    const double outerRadius = side * 0.18;
    const double bezel = std::max(1.0, side / 14.0);
    const double inner = side - 2 * bezel;
    const double innerRadius = std::max(0.0, outerRadius - bezel * 0.8);
    const double bezelColour[3] = {toLinear(0x2a), toLinear(0x2c), toLinear(0x36)};
    // Samples per side of each icon pixel: enough for smooth edges, and at small sizes enough
    // to average every picture pixel an icon pixel covers.
    const int kSubsamples = std::max(8, 2 * static_cast<int>(std::ceil(kCutWidth / inner)));

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    const double x = px + (sx + 0.5) / kSubsamples;
                    const double y = py + (sy + 0.5) / kSubsamples;
                    if (!insideRounded(x, y, side, outerRadius)) {
                        continue;
                    }
                    ++covered;
                    const double ix = x - bezel;
                    const double iy = y - bezel;
                    if (!insideRounded(ix, iy, inner, innerRadius)) {
                        for (int c = 0; c < 3; ++c) {
                            sum[c] += bezelColour[c];
                        }
                        continue;
                    }
                    const int col =
                        std::min(kWidth - 1, static_cast<int>(kCutLeft + ix / inner * kCutWidth));
                    const int row = std::min(kHeight - 1, static_cast<int>(iy / inner * kHeight));
                    const std::uint8_t index = show.picturePixels[row * kWidth + col];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += linear[index * 3u + static_cast<unsigned>(c)];
                    }
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = covered ? toByte(sum[c] / covered) : 0;
            }
            out[3] = static_cast<std::uint8_t>((covered * 255 + kSubsamples * kSubsamples / 2) /
                                               (kSubsamples * kSubsamples));
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: marquee_icon OUT_DIR SIZE...\n");
        return 2;
    }
    const auto show = std::make_unique<ShowImage>();
    marquee::copyBuiltinShow(*show);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "marquee_icon: %s: not an icon size (16-1024)\n", argv[i]);
            return 2;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / name / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string error;
        const auto rgba = drawIcon(*show, size);
        if (!marquee::writeRgbaPng(dir / "marquee.png", size, size, rgba.data(), error)) {
            std::fprintf(stderr, "marquee_icon: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
