// The band's row loops in their vector and plain forms, against the per-pixel rule written out
// as plainly as it can be: copy the picture rows, then test each band pixel and its picture
// colour.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scroll/band.h"
#include "scroll/band_rows.h"

namespace marquee {
namespace {

// Steps a linear congruential generator modulo 2^32, so a seed gives the same sequence on each
// run. The low bits of such a state repeat after very few steps, so they are shifted out before
// callers take a remainder.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Picture and band in few colours, so that zeros and mask colours are common, with a marker
// in the strip after the rows built.
std::unique_ptr<ShowImage> randomImage(std::uint32_t seed) {
    auto image = std::make_unique<ShowImage>();
    std::memset(image.get(), 0, sizeof(ShowImage));
    std::uint32_t state = seed;
    // Zero stands twice among nine entries, so about two pixels in nine are 0, in the picture as
    // in the band.
    static constexpr std::uint8_t kColours[] = {0, 0, 1, 2, 3, 7, 224, 225, 255};
    for (std::uint8_t& p : image->picturePixels) {
        p = kColours[nextRandom(state) % std::size(kColours)];
    }
    for (std::uint8_t& b : image->scrollBand) {
        b = kColours[nextRandom(state) % std::size(kColours)];
    }
    // 0xA5 is not among kColours, so a byte the loops leave alone can't pass for a copied pixel.
    std::memset(image->strip, 0xA5, sizeof image->strip);
    return image;
}

// Starts from the image's own strip so that the marker bytes past the built rows are expected to
// survive. left and right limit only the band; the picture is copied at full width.
std::vector<std::uint8_t> expectedStrip(const ShowImage& image, std::size_t y, std::size_t left,
                                        std::size_t right) {
    std::vector<std::uint8_t> strip(image.strip, image.strip + sizeof image.strip);
    // One copy places row r at r * kScreenWidth, while the loop below finds it at r *
    // kStripStride, so the two strides must be equal.
    std::memcpy(strip.data(), image.picturePixels + y * kScreenWidth, kBandRows * kScreenWidth);
    for (std::size_t r = 0; r < kBandRows; ++r) {
        for (std::size_t x = left; x < right; ++x) {
            const std::uint8_t p = image.scrollBand[r * kBandStride + x];
            std::uint8_t& s = strip[r * kStripStride + x];
            // s still holds the picture's colour here, as each pixel is visited once; the mask is
            // tested against the picture, never against the band.
            if (p != 0 && !isMaskColour(image, s)) {
                s = p;
            }
        }
    }
    return strip;
}

TEST(BandRows, CompositeFollowsThePerPixelRule) {
    struct Masks {
        const char* name;
        std::uint16_t entries[8];
    };
    // 0x115 fills unused entries. In the high byte case 0x100, 0x101, 0x1E0 and 0xFFFF have low
    // bytes 0, 1, 224 and 255, all colours in use, so masks cut to a byte would show up. "eight"
    // lists each colour of kColours, leaving no picture pixel for the band to cover.
    const Masks maskCases[] = {
        {"none", {0x115, 0x115, 0x115, 0x115, 0x115, 0x115, 0x115, 0x115}},
        {"colour 0", {0x115, 0x115, 0, 0x115, 0x115, 0x115, 0x115, 0x115}},
        {"a high byte never matches", {0x100, 0x101, 0x1E0, 0xFFFF, 0x115, 0x115, 0x115, 7}},
        {"repeats", {224, 224, 225, 224, 0, 0, 225, 0}},
        {"eight", {0, 1, 2, 3, 7, 224, 225, 255}},
    };
    // Clip columns around the 16-pixel steps and the row's ends.
    const std::pair<std::size_t, std::size_t> clips[] = {
        {0, 320}, {0, 319}, {3, 317},   {17, 303},  {0, 1},     {1, 2},     {5, 21},   {0, 15},
        {0, 16},  {0, 17},  {300, 320}, {304, 320}, {319, 320}, {100, 116}, {100, 133}};
    using Composite = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t,
                               std::size_t, std::size_t, const MaskSet&);
    const std::pair<const char*, Composite> forms[] = {{"vector", compositeRows},
                                                       {"plain", compositeRowsPlain}};
    std::uint32_t seed = 1;
    for (const Masks& m : maskCases) {
        for (auto [left, right] : clips) {
            for (auto [formName, composite] : forms) {
                SCOPED_TRACE(std::string(m.name) + ", columns " + std::to_string(left) + "-" +
                             std::to_string(right) + ", " + formName);
                auto image = randomImage(seed++);
                for (std::size_t i = 0; i < 8; ++i) {
                    image->maskColours[i].set(m.entries[i]);
                }
                // The + 1 lets y reach kScreenHeight - kBandRows, the last start from which
                // kBandRows rows still fit in the picture.
                const std::size_t y = seed % (kScreenHeight - kBandRows + 1);
                // Must come before composite, which overwrites the strip this copies.
                const auto expected = expectedStrip(*image, y, left, right);
                const MaskSet masks = maskSet(*image);
                // Checks the lookup table by itself first, so a later mismatch points to the row
                // loop. c is wider than a byte, or it would wrap at 255 and never end.
                for (unsigned c = 0; c < 256; ++c) {
                    ASSERT_EQ(masks.masked[c], isMaskColour(*image, static_cast<std::uint8_t>(c)));
                }
                composite(image->picturePixels + y * kScreenWidth, image->scrollBand, image->strip,
                          kBandRows, left, right, masks);
                // Compares the whole strip, so a write past the last built row fails too.
                ASSERT_EQ(
                    std::vector<std::uint8_t>(image->strip, image->strip + sizeof image->strip),
                    expected);
            }
        }
    }
}

// Source and destination overlap when from is less than bytes. Moving down is right only in
// ascending order: with from 1 and 2 bytes, writing row[1] first would destroy the value row[0]
// needs.
TEST(BandRows, ShiftMovesLowestAddressFirst) {
    for (std::size_t from : {0u, 1u, 2u, 4u, 6u, 8u, 15u, 16u, 17u, 40u, 320u, 327u}) {
        for (std::size_t bytes : {0u, 1u, 15u, 16u, 17u, 160u, 320u, 324u, 326u}) {
            if (from + bytes > kBandStride) {
                continue;
            }
            SCOPED_TRACE("from " + std::to_string(from) + ", " + std::to_string(bytes) + " bytes");
            std::uint8_t row[kBandStride];
            std::uint8_t expected[kBandStride];
            for (std::size_t i = 0; i < kBandStride; ++i) {
                // Neighbours differ by 7 and values repeat only after 256 columns, so a shift off
                // by a few bytes is seen.
                row[i] = static_cast<std::uint8_t>(i * 7 + 1);
            }
            std::memcpy(expected, row, kBandStride);
            std::memmove(expected, expected + from, bytes);
            shiftRow(row, from, bytes);
            // Covers the full stride, so bytes from index bytes onward must keep their old values.
            ASSERT_EQ(std::memcmp(row, expected, kBandStride), 0);
        }
    }
}

}  // namespace
}  // namespace marquee
