// The warnings about what the audience will see: text that cannot show, cycling that scrambles
// the picture or shows nothing, commands replaced before they take effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "author/check.h"
#include "author/script_effects.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

void setColour(ShowImage& s, unsigned e, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    s.picturePalette[e * 3] = r;
    s.picturePalette[e * 3 + 1] = g;
    s.picturePalette[e * 3 + 2] = b;
}

// A black sky over a white ground, the band fixed in the sky; a sea of a blue ramp (128-143)
// and a patch of 16 colours in no order (160-175) lie in the ground. Font 3 has a full block
// for every character but 'x' and the space; font 5 is a custom font with an empty slot.
std::unique_ptr<ShowImage> fixture() {
    auto s = std::make_unique<ShowImage>();
    initShowImage(*s);
    setColour(*s, 1, 6, 6, 6);
    setColour(*s, 15, 63, 63, 63);
    setColour(*s, 32, 63, 60, 52);
    for (unsigned i = 0; i < 16; ++i) {
        setColour(*s, 128 + i, 0, static_cast<std::uint8_t>(i * 2),
                  static_cast<std::uint8_t>(30 + i * 2));
        setColour(*s, 160 + i, static_cast<std::uint8_t>((i * 37) % 64),
                  static_cast<std::uint8_t>((i * 23 + 9) % 64),
                  static_cast<std::uint8_t>((i * 51 + 30) % 64));
    }
    for (unsigned y = 100; y < kScreenHeight; ++y) {
        for (unsigned x = 0; x < kScreenWidth; ++x) {
            s->picturePixels[y * kScreenWidth + x] =
                static_cast<std::uint8_t>(y < 150   ? 15
                                          : x < 160 ? 128 + x % 16
                                                    : 160 + x % 16);
        }
    }
    s->bandY.set(20);
    std::memset(s->customFonts, 0xFF, 256 * 16);
    std::memset(s->customFonts + 'x' * 16, 0, 16);
    std::memset(s->customFonts + ' ' * 16, 0, 16);
    s->fontRomSelect[5].set(0);
    return s;
}

std::vector<Diagnostic> effectsOf(const std::string& script) {
    auto s = fixture();
    std::memset(s->scriptText, 0, kScriptBytes);
    const std::string text = script + "[END]";
    std::memcpy(s->scriptText, text.data(), text.size());
    return lintScriptEffects(*s, {}, "script");
}

TEST(ScriptEffects, WarnsOfWhatWillNotShowAndOfNothingElse) {
    struct Case {
        const char* name;
        const char* script;
        const char* warning;  // a part of the one warning expected; "" for none
        unsigned column = 0;  // where it stands, when it matters
    };
    const Case cases[] = {
        {"light text on the dark sky", "Hello", ""},
        {"dark text on the dark sky", "[Tc 1]Hello", "can hardly be seen", 7},
        {"the band moved onto the white ground", "[Tc 15]Hi [Tt 90][Tb 110][Tw 1]there",
         "(colour 15) can hardly be seen"},
        {"text in colour 0", "[Tc 0]Hello", "colour is 0, which is transparent"},
        {"a font slot with no glyphs", "[Tf 5]Hello", "font 5 has no glyphs", 7},
        {"a character the font lacks", "wax", "font 3 has no glyph for 'x'", 3},
        {"the space is blank by nature", "a b", ""},
        {"a colour replaced at once", "[Tc 15][Tc 32]Hello",
         "[Tc 15] never takes effect: [Tc 32] at 1:8", 1},
        {"a colour replaced after a character", "[Tc 15]a[Tc 32]b", ""},
        {"an offset undone by the font set-up", "[Tv 2][Tf 3]Hello", "sets the font up again"},
        {"a palette entry set twice", "[Pc 1,0,0,0][Pc 1,63,63,63]a",
         "[Pc 1,0,0,0] never takes effect"},
        {"a wait shows the palette", "[Pc 1,0,0,0][Sw 10][Pc 1,63,63,63]a", ""},
        {"a wait does not show a colour", "[Tc 15][Sw 10][Tc 32]a", "[Tc 15] never takes effect"},
        {"a turn reads the motion it turns", "[Tw 0][Tw 3]a", ""},
        {"bounce limits of a band that never moves", "[Tt 30]a", "the band never moves"},
        {"bounce limits of a band set moving later", "[Tt 30]a[Tw 1]b", ""},
        {"mask colours the picture lacks", "[Tm 99,99,99,99,99,99,99,99]a",
         "has none of the colours 99"},
        {"mask colours the picture has", "[Tm 15,300,300,300,300,300,300,300]a", ""},
        {"cycling a ramp", "[Cc 1,128,143,3,4]a", ""},
        {"cycling colours in no order", "[Cc 1,160,175,3,4]a", "uses for colours in no order"},
        {"cycling entries nothing uses", "[Cc 1,180,190,3,4]a",
         "neither the picture nor the text uses"},
        {"cycling entries the text uses", "[Cc 1,180,190,3,4][Tc 185]a", ""},
    };
    for (const Case& c : cases) {
        const auto found = effectsOf(c.script);
        if (std::string_view(c.warning).empty()) {
            EXPECT_TRUE(found.empty())
                << c.name << ": " << (found.empty() ? "" : found[0].format());
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name << (found.empty() ? "" : ": " + found[0].format());
        EXPECT_NE(found[0].message.find(c.warning), std::string::npos)
            << c.name << ": " << found[0].format();
        EXPECT_FALSE(found[0].error) << c.name;
        if (c.column != 0) {
            EXPECT_EQ(found[0].column, c.column) << c.name;
        }
    }
}

// The measure: WCAG's ratio, 21 for black on white, 1 for a colour on itself; the threshold
// lies between two greys an author would call hard to tell apart and two they would not.
TEST(ScriptEffects, ContrastIsTheLuminanceRatio) {
    const std::uint8_t black[3] = {0, 0, 0}, white[3] = {63, 63, 63};
    const std::uint8_t grey[3] = {32, 32, 32}, nearGrey[3] = {36, 36, 36},
                       darkGrey[3] = {12, 12, 12};
    EXPECT_NEAR(contrastRatio(black, white), 21.0, 0.01);
    EXPECT_DOUBLE_EQ(contrastRatio(grey, grey), 1.0);
    EXPECT_LT(contrastRatio(grey, nearGrey), kLowContrastRatio);
    EXPECT_GT(contrastRatio(darkGrey, black), kLowContrastRatio);
}

TEST(ScriptEffects, TheBuiltInShowPassesCleanly) {
    auto s = std::make_unique<ShowImage>();
    copyBuiltinShow(*s);
    const auto found = checkShow(*s, "builtin", nullptr);
    EXPECT_TRUE(found.empty()) << found[0].format();
}

}  // namespace
}  // namespace marquee
