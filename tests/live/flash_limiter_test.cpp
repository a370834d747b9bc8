// Reduced flashing: what the limiter presents for a picture that flashes is what the flash
// check passes, and a picture the check would pass is presented as it is.
#include "live/flash_limiter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "record/flash_analyser.h"

namespace marquee {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

TEST(FlashLimiter, HoldsBackWhatTheCheckWouldFlagAndNothingElse) {
    struct Case {
        const char* name;
        double flashes;
        int w, h;  // the patch of entry 1 in 320x200
        Rgb a, b;
        bool blank;        // b is the screen blanked (an all-black palette, indices 0)
        bool leftAsItWas;  // the check passes it: every picture presented as it came
    };
    constexpr Rgb kBlack{0, 0, 0};
    constexpr Rgb kWhite{255, 255, 255};
    constexpr Case cases[] = {
        {"whole picture 10 a second", 10, 320, 200, kBlack, kWhite, false, false},
        {"whole picture 4 a second", 4, 320, 200, kBlack, kWhite, false, false},
        {"saturated red 10 a second against grey",
         10,
         320,
         200,
         {127, 127, 127},
         {255, 0, 0},
         false,
         false},
        {"the screen blanked 10 a second", 10, 320, 200, kWhite, kBlack, true, false},
        {"whole picture 2 a second", 2, 320, 200, kBlack, kWhite, false, true},
        {"a small patch 10 a second", 10, 40, 25, kBlack, kWhite, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> patch(320 * 200, 0);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                patch[static_cast<std::size_t>(y * 320 + x)] = 1;
            }
        }
        const std::vector<std::uint8_t> blank(320 * 200, 0);
        std::array<std::uint8_t, 768> palette{};
        FlashLimiter limiter;
        FlashAnalyser check;
        bool flagged = false;
        bool untouched = true;
        for (int n = 0; n < 3 * 70; ++n) {
            const auto k = static_cast<long>(std::floor(n * 2.0 * c.flashes / 70));
            const bool second = k % 2 == 1;
            const Rgb colour = second ? c.b : c.a;
            palette.fill(0);
            palette[3] = colour.r;
            palette[4] = colour.g;
            palette[5] = colour.b;
            const bool blanked = c.blank && second;
            const IndexedPicture in{blanked ? blank.data() : patch.data(), 320, 200,
                                    palette.data()};
            bool redrawAll = false;
            const IndexedPicture out = limiter.limit(in, n / 70.0, redrawAll);
            ASSERT_EQ(out.width, 320) << c.name;
            untouched = untouched && std::memcmp(out.palette8, in.palette8, 768) == 0 &&
                        std::memcmp(out.indices, in.indices, 320 * 200) == 0;
            flagged = flagged || check.add(n / 70.0, out).any();
            if (blanked) {
                // The blanked screen is the picture going dark, never a picture of its own.
                EXPECT_EQ(std::memcmp(out.indices, patch.data(), 320 * 200), 0) << c.name;
            }
        }
        EXPECT_FALSE(flagged) << c.name;
        EXPECT_EQ(untouched, c.leftAsItWas) << c.name;
    }
}

}  // namespace
}  // namespace marquee
