// The flash check's measures and its analyser, fed generated pictures: a patch of the
// picture switched between two colours so many times a second, and text moving across.
#include "record/flash_analyser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace marquee {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
// As bright as kRed to the luminance measure (0.2126), and not red at all.
constexpr Rgb kGreyAsRed{127, 127, 127};
constexpr Rgb kPink{255, 160, 160};
constexpr Rgb kGreyAsPink{186, 186, 186};
constexpr Rgb kDimGrey{40, 40, 40};
constexpr Rgb kDarkGrey{20, 20, 20};
constexpr Rgb kNearWhite{235, 235, 235};

// 320x200 pictures at 70 refreshes a second: entry 1 fills a w x h patch, entry 0 the rest.
class Patch {
public:
    Patch(int w, int h) : indices_(320 * 200, 0) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                indices_[static_cast<std::size_t>(y * 320 + x)] = 1;
            }
        }
    }

    // Two seconds of the patch switched between `a` and `b` `flashes` times a second (each
    // flash one switch there and one back); what the analyser found at its worst.
    FlashMoment run(double flashes, Rgb a, Rgb b) {
        FlashAnalyser analyser;
        FlashMoment worst;
        constexpr int kRate = 70;
        for (int n = 0; n < 2 * kRate; ++n) {
            // Switch k falls at k / (2 flashes) seconds.
            const auto k = static_cast<long>(std::floor(n * 2.0 * flashes / kRate));
            const Rgb c = k % 2 == 0 ? a : b;
            palette_[3] = c.r;
            palette_[4] = c.g;
            palette_[5] = c.b;
            const FlashMoment m = analyser.add(n / static_cast<double>(kRate),
                                               {indices_.data(), 320, 200, palette_.data()});
            for (auto [seen, most] :
                 {std::pair{m.general, &worst.general}, std::pair{m.red, &worst.red}}) {
                if (seen.breaks) {
                    most->breaks = true;
                    most->area = std::max(most->area, seen.area);
                    most->flashesPerSecond =
                        std::max(most->flashesPerSecond, seen.flashesPerSecond);
                }
            }
        }
        return worst;
    }

private:
    std::vector<std::uint8_t> indices_;
    std::array<std::uint8_t, 768> palette_{};
};

TEST(FlashMeasures, FollowTheRelativeLuminanceAndRedDefinitions) {
    EXPECT_EQ(flash::linearFrom8(0), 0.0f);
    EXPECT_EQ(flash::linearFrom8(255), 1.0f);
    EXPECT_NEAR(flash::linearFrom8(10), 10 / 255.0 / 12.92, 1e-6);  // the straight part
    EXPECT_NEAR(flash::linearFrom8(128), 0.2158, 1e-4);
    const flash::Look white = flash::lookOf(1, 1, 1);
    EXPECT_NEAR(white.luminance, 1.0, 1e-6);
    EXPECT_EQ(white.redness, 0.0f);
    EXPECT_FALSE(white.saturatedRed);
    const flash::Look red = flash::lookOf(1, 0, 0);
    EXPECT_NEAR(red.luminance, 0.2126, 1e-6);
    EXPECT_NEAR(red.redness, 320.0, 1e-4);
    EXPECT_TRUE(red.saturatedRed);
    EXPECT_TRUE(flash::lookOf(0.8f, 0.1f, 0.1f).saturatedRed);
    EXPECT_FALSE(flash::lookOf(0.79f, 0.11f, 0.1f).saturatedRed);
    EXPECT_FALSE(flash::lookOf(0, 0, 0).saturatedRed);
    EXPECT_EQ(flash::lookOf(0.2f, 0.5f, 0.5f).redness, 0.0f);  // never below 0

    using flash::Kind;
    EXPECT_TRUE(flash::transitionBetween(Kind::general, 0.0f, false, 0.1f, false));
    EXPECT_FALSE(flash::transitionBetween(Kind::general, 0.0f, false, 0.09f, false));
    EXPECT_FALSE(flash::transitionBetween(Kind::general, 0.8f, false, 1.0f, false));
    EXPECT_TRUE(flash::transitionBetween(Kind::general, 0.79f, false, 1.0f, false));
    EXPECT_TRUE(flash::transitionBetween(Kind::red, 0.0f, false, 21.0f, true));
    EXPECT_FALSE(flash::transitionBetween(Kind::red, 0.0f, false, 20.0f, true));
    EXPECT_FALSE(flash::transitionBetween(Kind::red, 0.0f, false, 100.0f, false));
}

TEST(FlashMeasures, ASeriesCountsOpposingChangesFromEachPeakAndValley) {
    flash::TransitionSeries s;
    int transitions = 0;
    // A slow climb is one transition however it gets there; small wobbles are none; the way
    // back from the peak is the next.
    for (float v : {0.0f, 0.03f, 0.06f, 0.09f, 0.12f, 0.3f, 0.25f, 0.3f, 0.5f, 0.45f, 0.1f}) {
        transitions += s.add(flash::Kind::general, flash::lookOf(v, v, v)) ? 1 : 0;
    }
    EXPECT_EQ(transitions, 2);
    EXPECT_EQ(s.direction(), -1);

    flash::TransitionTimes times;
    for (int k = 0; k < 7; ++k) {
        times.add(k / 6.0);  // three flashes a second, and the first switch of a fourth
    }
    EXPECT_FALSE(times.breaking(1.0));
    EXPECT_EQ(times.inLastSecond(1.0), 6);
    times.add(0.99);
    EXPECT_TRUE(times.breaking(1.0));
}

TEST(FlashAnalyser, FindsFlashesFasterThanThreeASecondOverAQuarterOfAField) {
    struct Case {
        const char* name;
        double flashes;
        int w, h;  // the patch, in pixels of 320x200
        Rgb a, b;
        bool general, red;
    };
    // A ten-degree field is a ninth of the picture; a quarter of it, 1/36: 1778 pixels.
    constexpr Case cases[] = {
        {"2 a second over the whole picture", 2, 320, 200, kBlack, kWhite, false, false},
        {"3 a second over the whole picture", 3, 320, 200, kBlack, kWhite, false, false},
        {"4 a second over the whole picture", 4, 320, 200, kBlack, kWhite, true, false},
        {"10 a second over the whole picture", 10, 320, 200, kBlack, kWhite, true, false},
        {"10 a second over a small area (1/64)", 10, 40, 25, kBlack, kWhite, false, false},
        {"10 a second just under a quarter field", 10, 40, 40, kBlack, kWhite, false, false},
        {"10 a second over a large area (1/16)", 10, 80, 50, kBlack, kWhite, true, false},
        {"10 a second in a strip wider than a field", 10, 320, 12, kBlack, kWhite, false, false},
        {"10 a second, a change of less than a tenth", 10, 320, 200, kDarkGrey, kDimGrey, false,
         false},
        {"10 a second, the darker above 0.8", 10, 320, 200, kNearWhite, kWhite, false, false},
        {"saturated red 4 a second against an equal grey", 4, 320, 200, kGreyAsRed, kRed, false,
         true},
        {"saturated red 3 a second", 3, 320, 200, kGreyAsRed, kRed, false, false},
        {"saturated red 10 a second over a small area", 10, 40, 25, kGreyAsRed, kRed, false, false},
        {"saturated red 10 a second against black", 10, 320, 200, kBlack, kRed, true, true},
        {"pink is not a saturated red", 10, 320, 200, kGreyAsPink, kPink, false, false},
    };
    for (const Case& c : cases) {
        const FlashMoment m = Patch(c.w, c.h).run(c.flashes, c.a, c.b);
        EXPECT_EQ(m.general.breaks, c.general) << c.name;
        EXPECT_EQ(m.red.breaks, c.red) << c.name;
        for (const FlashBreach* b : {&m.general, &m.red}) {
            if (b->breaks) {
                EXPECT_NEAR(b->area, c.w * c.h / 64000.0, 0.02) << c.name;
                EXPECT_NEAR(b->flashesPerSecond, c.flashes, 1) << c.name;
            }
        }
    }
}

// The show's band: 34 rows of bright strokes on black moving a pixel a frame (35 a second)
// across the whole width, for two seconds. Each cell brightens and darkens as the strokes pass, but
// never with more than a quarter of a field at once: text moving is not a flash.
TEST(FlashAnalyser, TextMovingAcrossTheBandIsNoFlash) {
    std::vector<std::uint8_t> indices(320 * 200, 0);
    std::array<std::uint8_t, 768> palette{};
    palette[3] = palette[4] = palette[5] = 255;
    FlashAnalyser analyser;
    for (int frame = 0; frame < 70; ++frame) {
        for (int y = 60; y < 94; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Strokes two pixels wide, six apart, in words of seven letters.
                const int at = x + frame;
                indices[static_cast<std::size_t>(y * 320 + x)] = at % 6 < 2 && at % 48 < 42 ? 1 : 0;
            }
        }
        for (int refresh = 0; refresh < 2; ++refresh) {
            const FlashMoment m = analyser.add((2 * frame + refresh) / 70.0,
                                               {indices.data(), 320, 200, palette.data()});
            ASSERT_FALSE(m.any()) << "at frame " << frame;
        }
    }
}

}  // namespace
}  // namespace marquee
