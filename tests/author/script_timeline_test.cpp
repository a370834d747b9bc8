#include "author/script_timeline.h"

#include <gtest/gtest.h>

#include "scroll/font.h"
#include "scroll/scroll_fixture.h"

namespace marquee {
namespace {

// The timeline, followed without a machine, against the show's own frames: where each pass
// ends (the last frame before the band takes in the script's first byte again), how far the
// band moves each frame and between which columns it draws.
TEST(ScriptTimeline, FollowsTheShowFrameByFrame) {
    struct Case {
        const char* name;
        std::string script;
        std::uint16_t speed;
        std::vector<std::uint64_t> passEnds;  // known by counting: characters x frames each
        PassEnd end;
    };
    const std::vector<Case> cases = {
        // 5 characters and the end's space, 2 frames each at speed 4.
        {"plain", "HELLO[END]", 4, {12, 24, 36}, PassEnd::marker},
        // HELL at 4 (8 frames), O and the space at 2 (8); later passes run at 2 throughout.
        {"speed change", "HELL[Ts 0]O[END]", 4, {16, 40, 64}, PassEnd::marker},
        {"speed back",
         "[Ts 1]AB[Ts 2]C[Tl 40][Tr 200]D[Sw 5]E[END]",
         4,
         {8, 16, 24},
         PassEnd::marker},
        // No end marker: the 7000 bytes of the area, zeros drawn, then the space.
        {"area end", "ABC", 8, {7001, 14002}, PassEnd::areaEnd},
        {"still band", "ABC[END]", 0, {}, PassEnd::never},
    };
    for (const Case& c : cases) {
        test::ScrollShow s(c.script);
        s.image->scrollSpeed.set(c.speed);
        const ScriptTimeline t = followScript(*s.image, 3, 20000);
        EXPECT_EQ(t.passEnds, c.passEnds) << c.name;
        EXPECT_EQ(t.end, c.end) << c.name;

        setupFont(s.show);
        std::vector<std::uint64_t> shown;
        std::uint16_t before = s.image->textPos.get();
        const std::size_t frames = std::min<std::size_t>(t.frames.size(), 600);
        for (std::size_t f = 0; f < frames; ++f) {
            showFrame(s.show);
            const std::uint16_t now = s.image->textPos.get();
            if (f > 0 && before == 0xFFFF && now != 0xFFFF) {
                shown.push_back(f);
            }
            before = now;
            ASSERT_EQ(t.frames[f].shift, s.image->scrollSpeed.get()) << c.name << " frame " << f;
            ASSERT_EQ(t.frames[f].left, s.image->bandLeft.get()) << c.name << " frame " << f;
            ASSERT_EQ(t.frames[f].right, s.image->bandRight.get()) << c.name << " frame " << f;
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i], t.passEnds[i]) << c.name << " pass " << i + 1;
        }
    }
}

TEST(ScriptTimeline, SplitsTheTextIntoPiecesAtCommands) {
    test::ScrollShow s("Hello [Tc 40]w\x94rld[Sw 10] [END]");
    const ScriptTimeline t = followScript(*s.image, 1, 1000);
    ASSERT_EQ(t.pieces.size(), 3u);
    EXPECT_EQ(t.pieces[0].text, "Hello ");
    EXPECT_EQ(t.pieces[1].text, "w\xC3\xB6rld");  // CP437 94h is o with diaeresis
    EXPECT_EQ(t.pieces[2].text, " ");
    EXPECT_EQ(t.pieces[0].firstFrame, 1u);
    EXPECT_EQ(t.pieces[0].lastFrame, 11u);
    EXPECT_EQ(t.pieces[1].firstFrame, 13u);
    EXPECT_EQ(t.frames[22].waitTicks, waitTicksFor(10));
    EXPECT_EQ(waitTicksFor(10), 2u);
    EXPECT_EQ(waitTicksFor(0), 1u);
    EXPECT_EQ(waitTicksFor(9999), 1820u);
}

}  // namespace
}  // namespace marquee
