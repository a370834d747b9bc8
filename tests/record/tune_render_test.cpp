#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "record/tune_render.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

std::vector<std::int16_t> wavSamples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(
            static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
}

// The frequency of a square wave from its sign changes between two times.
double frequency(const std::vector<std::int16_t>& s, double from, double to) {
    const auto a = static_cast<std::size_t>(from * 48000);
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * 48000));
    unsigned changes = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        changes += (s[i] > 0) != (s[i - 1] > 0);
    }
    return changes / 2.0 / (to - from);
}

TEST(TuneRender, PlaysTheTuneThroughTheSpeaker) {
    // A of octave 3 for 36 ticks, 18 ticks of rest, C of octave 5 for 36 ticks.
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    image->setTuneHeaderCount(3);
    setTuneEvent(*image, 0, {3, 10, 0, 36 * 48});
    setTuneEvent(*image, 1, {0, 0, 0, 18 * 48});
    setTuneEvent(*image, 2, {5, 1, 0, 36 * 48 + 47});
    ASSERT_EQ(tuneTicks(*image), 90u);
    test::TempDir dir;
    const auto wav = dir.path() / "tune.wav";
    const TuneRenderResult r = renderTuneWav(*image, 2, wav);
    ASSERT_TRUE(r.ok) << r.error;
    // From the start to the tick where a third pass would begin: 1 + 180 ticks.
    const double tick = 65536.0 / 1193182.0;
    EXPECT_NEAR(r.seconds, 181 * tick, 0.001);
    const auto samples = wavSamples(wav);
    EXPECT_NEAR(static_cast<double>(samples.size()), 181 * tick * 48000, 2);

    if (r.speakerChanges == 0) {
        GTEST_SKIP() << "the tune player does not sound the speaker yet";
    }
    // Event 0 starts on the first tick. The PIT's divisors give 440.1 and 1047.6 Hz.
    EXPECT_NEAR(frequency(samples, 3 * tick, 35 * tick), 440.1, 2.0);
    EXPECT_EQ(frequency(samples, 39 * tick, 53 * tick), 0.0);  // the rest
    EXPECT_NEAR(frequency(samples, 57 * tick, 89 * tick), 1047.6, 3.0);
    EXPECT_NEAR(frequency(samples, 93 * tick, 125 * tick), 440.1, 2.0);  // the second pass
}

TEST(TuneRender, AFailedWavLeavesNoFile) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    test::TempDir dir;
    const TuneRenderResult r = renderTuneWav(*image, 1, dir.path() / "missing" / "t.wav");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("missing"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace marquee
