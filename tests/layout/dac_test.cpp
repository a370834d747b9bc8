#include "layout/dac.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marquee {
namespace {

// Every six-bit value against the formula: the nearest eight-bit value, back to itself.
TEST(Dac, SixBitsToEightAndBackForEveryValue) {
    for (int c = 0; c < 64; ++c) {
        const int eight = dacTo8(static_cast<std::uint8_t>(c));
        EXPECT_EQ(eight, static_cast<int>(std::lround(c * 255.0 / 63.0))) << c;
        EXPECT_EQ(dacFrom8(static_cast<std::uint8_t>(eight)), c) << c;
    }
    // Bits the DAC ignores do not wrap round to a dark value.
    EXPECT_EQ(dacTo8(64), 255);
    EXPECT_EQ(dacTo8(255), 255);
}

TEST(Dac, EightBitsToTheNearestSixBitStep) {
    for (int v = 0; v < 256; ++v) {
        const int six = dacFrom8(static_cast<std::uint8_t>(v));
        EXPECT_LE(std::abs(six * 255.0 / 63.0 - v), 255.0 / 63.0 / 2.0 + 1e-9) << v;
    }
}

}  // namespace
}  // namespace marquee
