#include "author/captions.h"

#include <gtest/gtest.h>

#include "scroll/font.h"
#include "scroll/scroll_fixture.h"

namespace marquee {
namespace {

// Each caption's first and end frame against the band itself: the first and the last frame in
// which pixels of its piece's colour lie between the clip columns, in the show's own band. The
// clip columns move in to 100-200 as the third piece comes: it shows only from column 200 on,
// the first two are hidden until they get there and leave at column 100.
TEST(Captions, CueFramesAreWhereTheBandShowsTheirText) {
    const std::string script = "[Tc 40]XYZ[Tc 50]AB[Tl 100][Tr 200][Tc 60]QRST[Tc 0]" +
                               std::string(60, ' ') + "[Tl 0][Tr 320][END]";
    test::ScrollShow s(script);
    s.image->fontNumber = 2;  // the ROM's 8x16 font, every glyph with pixels
    const ScriptTimeline t = followScript(*s.image, 1, 400);
    const auto captions = captionsOf(t);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[1].text, "AB");

    setupFont(s.show);
    const std::uint8_t colours[] = {40, 50, 60};
    std::uint64_t first[3] = {};
    std::uint64_t end[3] = {};
    for (std::uint64_t frame = 1; frame <= 130; ++frame) {
        showFrame(s.show);
        const std::size_t left = s.image->bandLeft.get();
        const std::size_t right = std::min<std::size_t>(s.image->bandRight.get(), kScreenWidth);
        for (std::size_t i = 0; i < 3; ++i) {
            bool seen = false;
            for (std::size_t r = 0; r < kBandRows && !seen; ++r) {
                for (std::size_t x = left; x < right && !seen; ++x) {
                    seen = s.band(r, x) == colours[i];
                }
            }
            if (seen) {
                first[i] = first[i] == 0 ? frame : first[i];
                end[i] = frame + 1;
            }
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(captions[i].firstFrame, first[i]) << "piece " << i;
        EXPECT_EQ(captions[i].endFrame, end[i]) << "piece " << i;
    }
    EXPECT_GT(first[2], 20u);  // held back by the clip column

    // The cues take the frames' times, from the start of the video.
    const std::vector<double> seconds = [] {
        std::vector<double> v;
        for (int i = 1; i <= 130; ++i) {
            v.push_back(1.0 + i * 0.05);
        }
        return v;
    }();
    const std::string vtt = webVtt(captions, seconds, 1.0, 20.0);
    char cue[64];
    std::snprintf(cue, sizeof cue, "00:00:%06.3f --> 00:00:%06.3f\nAB\n",
                  captions[1].firstFrame * 0.05, captions[1].endFrame * 0.05);
    EXPECT_EQ(vtt.rfind("WEBVTT\n", 0), 0u);
    EXPECT_NE(vtt.find(cue), std::string::npos) << vtt;
}

}  // namespace
}  // namespace marquee
