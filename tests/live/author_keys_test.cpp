// The author's keys and overlay, host-independent: which keys are taken, what the overlay says,
// and how a host enlarges it onto its picture.
#include "live/author_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marquee {
namespace {

KeyModifiers mods(bool ctrl, bool shift, bool alt = false) {
    KeyModifiers m;
    m.ctrl = ctrl;
    m.shift = shift;
    m.alt = alt;
    return m;
}

// HID usages run in alphabetical order from a, so 'p' is hid::a + 15; this holds for lower-case
// letters only.
constexpr int letter(char c) { return hid::a + (c - 'a'); }

// The modifiers must match exactly: Ctrl and Shift both down and Alt up. A missing or extra
// modifier, or a letter without a command, gives none, which leaves the key to the show.
TEST(AuthorKeys, OnlyCtrlShiftAndTheirLettersAreTaken) {
    struct Case {
        const char* name;
        int usage;
        KeyModifiers mods;
        AuthorKey expected;
    };
    const Case cases[] = {
        {"Ctrl+Shift+P", letter('p'), mods(true, true), AuthorKey::pause},
        {"Ctrl+Shift+S", letter('s'), mods(true, true), AuthorKey::step},
        {"Ctrl+Shift+R", letter('r'), mods(true, true), AuthorKey::restart},
        {"Ctrl+Shift+O", letter('o'), mods(true, true), AuthorKey::overlay},
        {"P", letter('p'), mods(false, false), AuthorKey::none},
        {"Shift+P", letter('p'), mods(false, true), AuthorKey::none},
        {"Ctrl+P", letter('p'), mods(true, false), AuthorKey::none},
        {"Ctrl+Shift+Alt+P", letter('p'), mods(true, true, true), AuthorKey::none},
        {"Ctrl+Shift+Q", letter('q'), mods(true, true), AuthorKey::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authorKey(c.usage, c.mods), c.expected) << c.name;
    }
}

TEST(AuthorOverlay, SaysTheFrameTheTimeAndWhereTheScriptIs) {
    ScriptSource source;
    source.file = "shows/demo/script.txt";
    source.places = {{1, 1}, {1, 2}, {3, 17}};
    ScriptSource longName;
    longName.file = "a-script-file-with-a-very-long-name.txt";
    longName.places = {{12, 345}};
    struct Case {
        OverlayState state;
        const ScriptSource* source;
        const char* first;
        const char* second;
    };
    // The state holds the frame, the time in picoseconds (4'560'000'000'000 is 4.56 s), the script
    // position counted from 0, and whether the show is paused. Position 0xFFFF means nothing has
    // been read; position 2 picks the third place, 3:17. Only the file name is shown, without its
    // folders, and a long one loses its beginning, so that the extension, line and column stay
    // readable.
    const Case cases[] = {
        {{0, 0, 0xFFFF, false}, nullptr, "frame 0  0.00 s", "script: not read yet"},
        {{123, 4'560'000'000'000, 2, true},
         &source,
         "frame 123  4.56 s  paused",
         "script script.txt:3:17"},
        // A byte the source does not cover (a script given as a field) is counted from 1.
        {{7, 1'000'000'000'000, 41, false}, &source, "frame 7  1.00 s", "script byte 42"},
        {{7, 1'000'000'000'000, 41, false}, nullptr, "frame 7  1.00 s", "script byte 42"},
        {{1, 0, 0, false}, &longName, "frame 1  0.00 s", "script ..ry-long-name.txt:12:345"},
    };
    for (const Case& c : cases) {
        OverlayText text;
        formatOverlay(c.state, c.source, text);
        EXPECT_STREQ(text.lines[0].data(), c.first);
        EXPECT_STREQ(text.lines[1].data(), c.second);
        EXPECT_LE(std::string(text.lines[1].data()).size(), std::size_t{kOverlayColumns});
    }
}

TEST(AuthorOverlay, IsDrawnEnlargedWithinTheAreaAndCutAtItsEdges) {
    OverlayText text;
    formatOverlay({0, 0, 0xFFFF, false}, nullptr, text);
    OverlayImage image;
    renderOverlay(text, image);
    // White text on black: the "f" of "frame" has lit pixels in its cell, the margin none.
    int lit = 0;
    for (int y = 0; y < OverlayImage::kHeight; ++y) {
        for (int x = 0; x < OverlayImage::kWidth; ++x) {
            // Three bytes a pixel; the first stands for all three here, as the text is only black
            // or white.
            const std::uint8_t v =
                image.rgb[(static_cast<std::size_t>(y) * OverlayImage::kWidth + x) * 3];
            const bool margin = x < OverlayImage::kMargin || y < OverlayImage::kMargin;
            ASSERT_TRUE(v == 0 || (v == 0xFF && !margin)) << x << "," << y;
            lit += v != 0;
        }
    }
    // A wholly black image would pass the loop above, so some lit pixels are required too.
    EXPECT_GT(lit, 50);

    // Three times as large at (5, 7) of an area that cuts it off on the right and below.
    constexpr int kW = 300;
    constexpr int kH = 40;
    // The fill value is neither of the two colours the overlay draws, so a pixel written outside
    // its area cannot go unnoticed.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kW) * kH, 0x12345678);
    const OverlayRows rows = drawOverlay(image, 3, 5, 7, pixels.data(), kW, kW, kH);
    EXPECT_EQ(rows.first, 7);
    EXPECT_EQ(rows.end, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * kW + x];
            if (x < 5 || y < 7) {
                ASSERT_EQ(p, 0x12345678u) << x << "," << y;
                continue;
            }
            // Undoes the offset and the enlargement: picture pixels 5 to 7 across show image
            // column 0, and pixel (8, 10) shows image pixel (1, 1). Unlit pixels are drawn as
            // opaque black, so the picture does not show through.
            const std::size_t at =
                (static_cast<std::size_t>((y - 7) / 3) * OverlayImage::kWidth + (x - 5) / 3) * 3;
            ASSERT_EQ(p, image.rgb[at] ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
    // The scale is a whole number and not strictly proportional: 2160 is three times 720 but gives
    // 7, not 6.
    EXPECT_EQ(overlayScale(200), 1);
    EXPECT_EQ(overlayScale(720), 2);
    EXPECT_EQ(overlayScale(2160), 7);
}

}  // namespace
}  // namespace marquee
