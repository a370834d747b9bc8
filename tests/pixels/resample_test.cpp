// Area averaging: each output pixel is the mean of what it covers.
#include "pixels/resample.h"

#include <gtest/gtest.h>

#include <vector>

namespace marquee {
namespace {

TEST(ResampleArea, AveragesWhatEachPixelCovers) {
    struct Case {
        const char* name;
        int srcW, srcH, dstW, dstH;
        std::vector<std::uint8_t> src, want;
    };
    const Case cases[] = {
        {"halved", 4, 2, 2, 1, {0, 100, 200, 40, 0, 100, 200, 40}, {50, 120}},
        // Three into two: the middle pixel is shared half and half.
        {"three into two", 3, 1, 2, 1, {0, 90, 180}, {30, 150}},
        {"doubled", 2, 1, 4, 1, {10, 200}, {10, 10, 200, 200}},
        // Two into three: the middle output straddles both inputs equally.
        {"two into three", 2, 1, 3, 1, {0, 90}, {0, 45, 90}},
        {"down a column", 1, 4, 1, 2, {0, 10, 20, 30}, {5, 25}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.want.size());
        resampleArea(c.src.data(), c.srcW, c.srcH, 1, out.data(), c.dstW, c.dstH);
        EXPECT_EQ(out, c.want) << c.name;
    }
}

TEST(ResampleArea, ATransparentPixelLendsNoColourToItsNeighbour) {
    // Red opaque beside black transparent: the colour stays red, half covered.
    const std::vector<std::uint8_t> src = {255, 0, 0, 255, 0, 0, 0, 0};
    std::vector<std::uint8_t> out(4);
    resampleArea(src.data(), 2, 1, 4, out.data(), 1, 1, true);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 0, 0, 128}));
    resampleArea(src.data(), 2, 1, 4, out.data(), 1, 1, false);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{128, 0, 0, 128}));
}

}  // namespace
}  // namespace marquee
