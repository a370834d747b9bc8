#include "live/sharp_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace marquee {
namespace {

// A checkerboard of single pixels, the hardest case for even widths.
std::vector<std::uint8_t> checkerboard(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            for (int c = 0; c < 3; ++c) {
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = v;
            }
        }
    }
    return rgb;
}

TEST(SharpScaler, EverySourcePixelGetsTheSameWidthWithAtMostOneBlendBetween) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    };
    const Case cases[] = {
        {320, 200, 960, 720},   // mode 13h in the first window
        {720, 400, 960, 720},   // the text screen in the same window
        {320, 200, 1440, 1080}, // fullscreen on 1920x1080
        {720, 400, 2880, 2160}, // 4K
        {320, 200, 213, 160},   // smaller than the source
    };
    for (const auto& c : cases) {
        SharpScaler s;
        s.configure(c.srcW, c.srcH, c.dstW, c.dstH);
        const auto rgb = checkerboard(c.srcW, c.srcH);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(c.dstW) * c.dstH + 7, 0xDEADBEEF);
        s.scale(rgb.data(), out.data(), c.dstW);
        EXPECT_EQ(out.back(), 0xDEADBEEF) << "wrote past the picture";
        if (c.dstW < c.srcW) {
            continue;
        }
        // Along the first row: runs of pure black or white, none longer than the factor plus
        // one, separated by one blended pixel (two where the enlarged image is brought down
        // by more than a third: below twice the size some source pixels fall between two).
        const int factor = c.dstW / c.srcW;
        const int blendsAllowed = factor >= 2 ? 1 : 2;
        int run = 0;
        int blends = 0;
        for (int x = 0; x < c.dstW; ++x) {
            const std::uint32_t p = out[static_cast<std::size_t>(x)] & 0xFFFFFF;
            if (p == 0 || p == 0xFFFFFF) {
                const bool same = x > 0 && (out[static_cast<std::size_t>(x - 1)] & 0xFFFFFF) == p;
                run = same ? run + 1 : 1;
                blends = 0;
                EXPECT_LE(run, factor + 1) << c.srcW << "->" << c.dstW << " at " << x;
            } else {
                EXPECT_LE(++blends, blendsAllowed) << c.srcW << "->" << c.dstW << " at " << x;
            }
            EXPECT_EQ(out[static_cast<std::size_t>(x)] >> 24, 0xFFu);
        }
    }
}

TEST(SharpScaler, PixelCentresKeepTheirColour) {
    SharpScaler s;
    s.configure(4, 2, 12, 9);
    const std::vector<std::uint8_t> rgb = {10, 20, 30,  40, 50, 60,  70, 80, 90,  1, 2, 3,
                                           4,  5,  6,   7,  8,  9,   11, 12, 13,  14, 15, 16};
    std::vector<std::uint32_t> out(12 * 9);
    s.scale(rgb.data(), out.data(), 12);
    EXPECT_EQ(out[1], 0xFF0A141Eu);            // (0,0)
    EXPECT_EQ(out[7 * 12 + 10], 0xFF0E0F10u);  // (3,1)
}

TEST(SharpScaler, RedrawsOnlyTheRowsDrawnFromChangedSourceRows) {
    SharpScaler s;
    s.configure(320, 200, 960, 720);
    auto rgb = checkerboard(320, 200);
    std::vector<std::uint32_t> out(960 * 720, 0);
    s.scale(rgb.data(), out.data(), 960);
    const auto before = out;
    bool changed[200] = {};
    changed[100] = true;
    rgb[100 * 320 * 3] = 77;  // source row 100 changes
    rgb[150 * 320 * 3] = 77;  // row 150 too, but is not flagged: it must stay as drawn
    const auto rows = s.scale(rgb.data(), out.data(), 960, changed);
    // Row 100 covers output rows 360-363, and blends into its neighbours' edges.
    EXPECT_LE(rows.first, 360);
    EXPECT_GE(rows.end, 364);
    EXPECT_LE(rows.end - rows.first, 6);
    EXPECT_NE(out[361 * 960], before[361 * 960]);
    EXPECT_EQ(out[541 * 960], before[541 * 960]);
    for (int y = 0; y < 720; ++y) {
        if (y < rows.first || y >= rows.end) {
            ASSERT_EQ(0, std::memcmp(&out[static_cast<std::size_t>(y) * 960],
                                     &before[static_cast<std::size_t>(y) * 960], 960 * 4))
                << y;
        }
    }
}

// The picture in a window or on a screen: the largest 4:3 that fits, centred between bars.
TEST(FitPicture, IsTheLargestCentredFourByThree) {
    struct Case {
        int w, h;
        PictureRect r;
    };
    for (const Case& c : {Case{960, 720, {0, 0, 960, 720}}, Case{1200, 600, {200, 0, 800, 600}},
                          Case{1280, 1024, {0, 32, 1280, 960}},
                          Case{1920, 1080, {240, 0, 1440, 1080}},
                          Case{161, 120, {0, 0, 161, 120}}, Case{0, 0, {0, 0, 0, 0}}}) {
        const PictureRect r = fitPicture(c.w, c.h);
        EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.r.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.r.height) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace marquee
