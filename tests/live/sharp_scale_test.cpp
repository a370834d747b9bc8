#include "live/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace marquee {
namespace {

// A checkerboard of single pixels, the hardest case for even widths: index 1 (white) and 0
// (black).
std::vector<std::uint8_t> checkerboard(int w, int h) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            indices[static_cast<std::size_t>(y) * w + x] = (x + y) % 2 ? 1 : 0;
        }
    }
    return indices;
}

std::vector<std::uint8_t> blackAndWhite() {
    std::vector<std::uint8_t> palette(768, 0);
    std::fill_n(palette.begin() + 3, 3, std::uint8_t{255});
    return palette;
}

std::vector<std::uint32_t> scaled(SharpScaler& s, const std::vector<std::uint8_t>& indices, int w,
                                  int h, const std::vector<std::uint8_t>& palette,
                                  std::vector<std::uint32_t>& out, int pitch,
                                  const bool* changed = nullptr,
                                  SharpScaler::Rows* rows = nullptr) {
    const SharpScaler::Rows r =
        s.scale({indices.data(), w, h, palette.data()},
                pixelTable(palette.data(), PixelLayout::xrgb), out.data(), pitch, changed);
    if (rows) {
        *rows = r;
    }
    return out;
}

TEST(SharpScaler, EverySourcePixelGetsTheSameWidthWithAtMostOneBlendBetween) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    };
    const Case cases[] = {
        {320, 200, 960, 720},    // mode 13h in the first window
        {720, 400, 960, 720},    // the text screen in the same window
        {320, 200, 1440, 1080},  // fullscreen on 1920x1080
        {720, 400, 2880, 2160},  // 4K
        {320, 200, 213, 160},    // smaller than the source
    };
    for (const auto& c : cases) {
        SharpScaler s;
        s.configure(c.srcW, c.srcH, c.dstW, c.dstH);
        const auto indices = checkerboard(c.srcW, c.srcH);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(c.dstW) * c.dstH + 7, 0xDEADBEEF);
        scaled(s, indices, c.srcW, c.srcH, blackAndWhite(), out, c.dstW);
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
    std::vector<std::uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1,  2,  3,
                                         4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16};
    palette.resize(768);
    const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<std::uint32_t> out(12 * 9);
    scaled(s, indices, 4, 2, palette, out, 12);
    EXPECT_EQ(out[1], 0xFF0A141Eu);            // (0,0)
    EXPECT_EQ(out[7 * 12 + 10], 0xFF0E0F10u);  // (3,1)
}

TEST(SharpScaler, LaysPixelsOutAsACanvasWantsThem) {
    // The same picture through both tables: a canvas's R, G, B, A bytes are the words swapped,
    // blends included.
    std::vector<std::uint8_t> indices(7 * 5);
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<std::uint8_t>(i * 37 + (i % 3) * 90);  // red, green, blue differ
    }
    const IndexedPicture picture{indices.data(), 7, 5, palette.data()};
    SharpScaler s;
    s.configure(7, 5, 23, 17);
    std::vector<std::uint32_t> a(23 * 17);
    std::vector<std::uint32_t> b(23 * 17);
    s.scale(picture, pixelTable(palette.data(), PixelLayout::xrgb), a.data(), 23);
    s.scale(picture, pixelTable(palette.data(), PixelLayout::xbgr), b.data(), 23);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint8_t px[4];
        std::memcpy(px, &b[i], 4);
        const std::uint32_t asWord = 0xFF000000u | px[0] << 16 | px[1] << 8 | px[2];
        ASSERT_EQ(asWord, a[i]) << i;
        ASSERT_EQ(px[3], 0xFF);
    }
}

TEST(SharpScaler, RedrawsOnlyTheRowsDrawnFromChangedSourceRows) {
    SharpScaler s;
    s.configure(320, 200, 960, 720);
    auto indices = checkerboard(320, 200);
    auto palette = blackAndWhite();
    palette[2 * 3] = 77;
    std::vector<std::uint32_t> out(960 * 720, 0);
    scaled(s, indices, 320, 200, palette, out, 960);
    const auto before = out;
    bool changed[200] = {};
    changed[100] = true;
    indices[100 * 320] = 2;  // source row 100 changes
    indices[150 * 320] = 2;  // row 150 too, but is not flagged: it must stay as drawn
    SharpScaler::Rows rows;
    scaled(s, indices, 320, 200, palette, out, 960, changed, &rows);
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

// Redrawing only the changed columns of the changed rows leaves exactly the picture a whole
// redraw makes, and touches nothing outside the rectangle it reports: at whole factors and
// at blended ones, growing and shrinking.
TEST(SharpScaler, RedrawingChangedSpansMatchesAWholeRedraw) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    };
    const Case cases[] = {
        {320, 200, 960, 720}, {320, 200, 1440, 1080}, {720, 400, 960, 720}, {320, 200, 213, 160}};
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const PixelTable table = pixelTable(palette.data(), PixelLayout::xrgb);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dstW) + "x" + std::to_string(c.dstH));
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.srcW) * c.srcH);
        for (auto& i : indices) {
            i = static_cast<std::uint8_t>(next());
        }
        SharpScaler partial;
        partial.configure(c.srcW, c.srcH, c.dstW, c.dstH);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(c.dstW) * c.dstH);
        partial.scale({indices.data(), c.srcW, c.srcH, palette.data()}, table, out.data(), c.dstW);
        const auto before = out;
        // Spans in some rows, neighbours among them; the first and last columns too.
        std::vector<bool> flags(static_cast<std::size_t>(c.srcH), false);
        std::vector<ColumnSpan> spans(static_cast<std::size_t>(c.srcH));
        for (const int y : {0, 7, 8, 50, c.srcH / 2, c.srcH - 1}) {
            const int first = y == 0 ? 0 : static_cast<int>(next() % (c.srcW / 2));
            const int end = y == c.srcH - 1 ? c.srcW : first + 1 + static_cast<int>(next() % 40);
            for (int x = first; x < end; ++x) {
                indices[static_cast<std::size_t>(y) * c.srcW + x] ^= 0x5A;
            }
            flags[static_cast<std::size_t>(y)] = true;
            spans[static_cast<std::size_t>(y)] = {static_cast<std::uint16_t>(first),
                                                  static_cast<std::uint16_t>(end)};
        }
        // One column each, on rows of their own: every column, whether it shows or (when
        // shrinking) not.
        for (int y = 110; y < 150; ++y) {
            const int x = (y - 110) * 7 % c.srcW;
            indices[static_cast<std::size_t>(y) * c.srcW + x] ^= 0x33;
            flags[static_cast<std::size_t>(y)] = true;
            spans[static_cast<std::size_t>(y)] = {static_cast<std::uint16_t>(x),
                                                  static_cast<std::uint16_t>(x + 1)};
        }
        bool changed[400] = {};
        std::copy(flags.begin(), flags.end(), changed);
        IndexedPicture picture{indices.data(), c.srcW, c.srcH, palette.data(), spans.data()};
        const SharpScaler::Rows rows = partial.scale(picture, table, out.data(), c.dstW, changed);

        SharpScaler whole;
        whole.configure(c.srcW, c.srcH, c.dstW, c.dstH);
        std::vector<std::uint32_t> expected(out.size());
        whole.scale({indices.data(), c.srcW, c.srcH, palette.data()}, table, expected.data(),
                    c.dstW);
        ASSERT_TRUE(out == expected);
        for (int y = 0; y < c.dstH; ++y) {
            for (int x = 0; x < c.dstW; ++x) {
                const bool inside =
                    y >= rows.first && y < rows.end && x >= rows.left && x < rows.right;
                const std::size_t at = static_cast<std::size_t>(y) * c.dstW + x;
                ASSERT_TRUE(inside || out[at] == before[at]) << x << "," << y;
            }
        }
        // And it draws little more than the spans: a small part of the rows it reaches.
        std::vector<std::uint32_t> marks(out.size(), 0x12345678u);
        partial.scale(picture, table, marks.data(), c.dstW, changed);
        const auto drawn = std::count_if(marks.begin(), marks.end(),
                                         [](std::uint32_t p) { return p != 0x12345678u; });
        EXPECT_LT(drawn, static_cast<long>(rows.end - rows.first) * c.dstW / 4);
    }
}

// Every pixel as the rule makes it, one at a time: the output pixel's centre on the picture
// enlarged by the whole factor, between two enlarged pixels, mixed across and then down.
std::vector<std::uint32_t> referenceScale(const std::vector<std::uint8_t>& indices, int srcW,
                                          int srcH, const PixelTable& table, int dstW, int dstH) {
    struct Tap {
        int a, b;
        std::uint32_t w;
    };
    const auto tapsOf = [](int source, int target) {
        std::vector<Tap> taps;
        const int factor = (target + source - 1) / source;
        const int enlarged = source * factor;
        for (int i = 0; i < target; ++i) {
            const double u = std::clamp((i + 0.5) * enlarged / target - 0.5, 0.0,
                                        static_cast<double>(enlarged - 1));
            const int i0 = static_cast<int>(std::floor(u));
            const int a = i0 / factor;
            const int b = std::min(i0 + 1, enlarged - 1) / factor;
            const auto w = a == b ? 0u : static_cast<std::uint32_t>(std::lround((u - i0) * 256));
            taps.push_back({a, b, std::min(w, 256u)});
        }
        return taps;
    };
    const auto mix = [](std::uint32_t p, std::uint32_t q, std::uint32_t w) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            out |= ((((p >> shift) & 0xFF) * (256 - w) + ((q >> shift) & 0xFF) * w) >> 8) << shift;
        }
        return out;
    };
    const std::vector<Tap> columns = tapsOf(srcW, dstW);
    const std::vector<Tap> rows = tapsOf(srcH, dstH);
    std::vector<std::uint32_t> out;
    for (const Tap& r : rows) {
        for (const Tap& c : columns) {
            const auto across = [&](int y) {
                const std::uint8_t* row = &indices[static_cast<std::size_t>(y) * srcW];
                return c.w == 0 ? table[row[c.a]] : mix(table[row[c.a]], table[row[c.b]], c.w);
            };
            out.push_back(r.w == 0 ? across(r.a) : mix(across(r.a), across(r.b), r.w));
        }
    }
    return out;
}

// Whatever way the scaler takes to a size (each source row written into all the output rows
// that repeat it, blends straight from the indexes, the last pixels of a row one at a time),
// the picture is the rule's: whole factors from 1 to 7, odd sizes, shrinking, a wide pitch.
TEST(SharpScaler, EveryPixelIsTheRules) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    };
    const Case cases[] = {
        {320, 200, 960, 720}, {320, 200, 320, 200}, {320, 200, 640, 480}, {320, 200, 1280, 960},
        {37, 23, 111, 83},    {37, 23, 185, 139},   {37, 23, 222, 167},   {320, 200, 1001, 750},
        {720, 400, 960, 720}, {320, 200, 967, 725}, {320, 200, 213, 160}, {37, 23, 20, 15},
        {37, 23, 259, 194},  // seven times across: past the factors written out
    };
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<std::uint8_t>(i * 37 + (i % 3) * 90);
    }
    const PixelTable table = pixelTable(palette.data(), PixelLayout::xrgb);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " to " +
                     std::to_string(c.dstW) + "x" + std::to_string(c.dstH));
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.srcW) * c.srcH);
        std::uint32_t seed = 99;
        for (auto& i : indices) {
            seed = seed * 1103515245u + 12345u;
            i = static_cast<std::uint8_t>(seed >> 16);
        }
        const auto expected = referenceScale(indices, c.srcW, c.srcH, table, c.dstW, c.dstH);
        // Into a surface wider than the picture: nothing lands beside it.
        const int pitch = c.dstW + 5;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * c.dstH, 0x12345678u);
        SharpScaler s;
        s.configure(c.srcW, c.srcH, c.dstW, c.dstH);
        s.scale({indices.data(), c.srcW, c.srcH, palette.data()}, table, out.data(), pitch);
        for (int y = 0; y < c.dstH; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const std::uint32_t got = out[static_cast<std::size_t>(y) * pitch + x];
                ASSERT_EQ(got, x < c.dstW ? expected[static_cast<std::size_t>(y) * c.dstW + x]
                                          : 0x12345678u)
                    << x << "," << y;
            }
        }
    }
}

// Rows between two source rows mix them channel by channel, in both pixel layouts.
TEST(SharpScaler, BlendedRowsMixEachChannelByOneWeight) {
    for (const PixelLayout layout : {PixelLayout::xrgb, PixelLayout::xbgr}) {
        SharpScaler s;
        s.configure(320, 200, 1001, 750);  // an odd width: the last pixels come one at a time
        std::vector<std::uint8_t> indices(320 * 200);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            indices[i] = static_cast<std::uint8_t>(i / 320 % 2);  // rows of colours 0 and 1
        }
        std::vector<std::uint8_t> palette(768, 0);
        const std::uint8_t colours[2][3] = {{200, 10, 90}, {30, 250, 140}};
        std::memcpy(palette.data(), colours, sizeof colours);
        std::vector<std::uint32_t> out(1001 * 750);
        s.scale({indices.data(), 320, 200, palette.data()}, pixelTable(palette.data(), layout),
                out.data(), 1001);
        int blendedRows = 0;
        for (int y = 0; y < 750; ++y) {
            const std::uint32_t* row = &out[static_cast<std::size_t>(y) * 1001];
            ASSERT_TRUE(
                std::all_of(row, row + 1001, [row](std::uint32_t p) { return p == row[0]; }))
                << "row " << y;
            const std::uint32_t p = row[0];
            ASSERT_EQ(p >> 24, 0xFFu);
            const int shifts[3] = {layout == PixelLayout::xrgb ? 16 : 0, 8,
                                   layout == PixelLayout::xrgb ? 0 : 16};
            // One weight for all three channels, with either source row as the first.
            bool found = false;
            for (int first = 0; first < 2 && !found; ++first) {
                for (int w = 0; w <= 256 && !found; ++w) {
                    found = true;
                    for (int c = 0; c < 3 && found; ++c) {
                        const int v = static_cast<int>((p >> shifts[c]) & 0xFF);
                        const int a = colours[first][c];
                        const int b = colours[1 - first][c];
                        found = v == (a * (256 - w) + b * w) >> 8;
                    }
                }
            }
            ASSERT_TRUE(found) << "row " << y << ": " << std::hex << p;
            blendedRows += (p & 0xFFFFFF) != (out[0] & 0xFFFFFF) &&
                           (p & 0xFFFFFF) != (out[3 * 1001] & 0xFFFFFF);
        }
        EXPECT_GT(blendedRows, 0);
    }
}

// The picture in a window or on a screen: the largest 4:3 that fits, centred between bars.
TEST(PlacePicture, IsTheLargestCentredFourByThree) {
    struct Case {
        int w, h;
        PictureRect r;
    };
    for (const Case& c :
         {Case{960, 720, {0, 0, 960, 720}}, Case{1200, 600, {200, 0, 800, 600}},
          Case{1280, 1024, {0, 32, 1280, 960}}, Case{1920, 1080, {240, 0, 1440, 1080}},
          Case{161, 120, {0, 0, 161, 120}}, Case{0, 0, {0, 0, 0, 0}}}) {
        const PictureRect r = placePicture(c.w, c.h);
        EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.r.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.r.height) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace marquee
