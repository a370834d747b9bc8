/*
 * Renders whole shows from the built-in image with its script replaced. One test compares a short
 * and a long run to find the refreshes per frame; the other feeds in generated scripts and
 * settings and expects the show to reach its last frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

// Keeps the built-in show's other settings. The area is zeroed first, so no old text follows a
// short script, and a longer one is cut to fit.
std::unique_ptr<ShowImage> builtinWithScript(const std::string& script) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    std::memset(image->scriptText, 0, kScriptBytes);
    std::memcpy(image->scriptText, script.data(), std::min(script.size(), kScriptBytes));
    return image;
}

RenderOptions framesOnly(std::uint64_t frames) {
    RenderOptions options;
    options.frames = frames;
    // A fixed starting time keeps the runs comparable.
    options.machine.startTicks = 0;
    return options;
}

TEST(ShowScript, EveryTextCommandRunsAtTwoRefreshesAFrame) {
    auto image = builtinWithScript(
        "[Tc 15]T: [Tf 0]font0 [Tf 1]font1 [Tf 2]font2 [Tf 3][Td 1]DOUBLE[Td 0] [Ti 1,64]GOLD "
        "[Tg 2,232,234,236,238,240,242,244,246]RAINBOW [Tc 14][Ts 2]FAST [Ts 0]slow[Ts 1] "
        "[Tl 40][Tr 280]CLIP [Tv 2]HIGH [Tf 3][Tm 224,225,226,227,228,229,230,231]MASK "
        "[Tt 60][Tb 110][Tw 1]BOUNCE [END]");
    auto builtin = std::make_unique<ShowImage>();
    copyBuiltinShow(*builtin);
    for (const ShowImage* show : {image.get(), builtin.get()}) {
        // Refreshes that both runs spend outside the counted frames cancel in the subtraction,
        // leaving 200 frames at 2 refreshes: 400.
        const RenderResult few = renderShow(*show, framesOnly(10));
        const RenderResult many = renderShow(*show, framesOnly(210));
        ASSERT_TRUE(many.ok) << many.error;
        EXPECT_EQ(many.showFrames, 210u);
        EXPECT_EQ(many.refreshes - few.refreshes, 400u);
    }
}

// Scripts of command fragments, numbers of every length and stray bytes, over settings
// outside their ranges: the show goes on, and under the sanitizers nothing is read or
// written outside its buffer.
TEST(ShowScript, ArbitraryScriptsAndSettingsStayInsideTheImage) {
    static const char* const pieces[] = {
        "[",    "]",    ",",     "[[",   "[E",   "[EN",  "[END]", "[T",   "[C",     "[P",   "[S",
        "[M ",  "[Tf ", "[Td ",  "[Ts ", "[Tc ", "[Ti ", "[Tg ",  "[Tw ", "[Tl ",   "[Tr ", "[Tt ",
        "[Tb ", "[Tm ", "[Tv ",  "[Cc ", "[Cs ", "[Pc ", "[Pr ",  "[Sb ", "[Sw 1]", "0",    "7",
        "9",    "255",  "99999", "`",    "A",    " ",    "\xFF",  "300"};
    std::uint32_t seed = 2024;
    // The fixed seed makes a round repeat exactly, so a failing one can be run again. The low bits
    // of such a generator have short periods, so 8 of them are shifted out.
    auto random = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        std::string script;
        // Round 0 fills the whole area; the rest take 1-400 bytes, plus what the last piece adds.
        const std::size_t length = round == 0 ? kScriptBytes : random(400) + 1;
        while (script.size() < length) {
            script += pieces[random(std::size(pieces))];
        }
        auto image = builtinWithScript(script);
        // The screen has 200 rows and 320 columns, so some of these values lie outside it; font
        // numbers go up to 9.
        image->bandY.set(static_cast<std::uint16_t>(random(260)));
        image->bandTop.set(static_cast<std::uint16_t>(random(260)));
        image->bandBottom.set(static_cast<std::uint16_t>(random(260)));
        image->bandLeft.set(static_cast<std::uint16_t>(random(400)));
        image->bandRight.set(static_cast<std::uint16_t>(random(400)));
        image->bounceMode = static_cast<std::uint8_t>(random(6));
        image->scrollSpeed.set(static_cast<std::uint16_t>(random(12)));
        image->fontNumber = static_cast<std::uint8_t>(random(10));
        image->doubleHeight = static_cast<std::uint8_t>(random(2));
        image->fontHeights[random(8)].set(static_cast<std::uint16_t>(random(40)));
        // Either 0, which makes the font custom, or 6, a ROM font.
        image->fontRomSelect[random(8)].set(static_cast<std::uint16_t>(random(2) * 6));
        const RenderResult r = renderShow(*image, framesOnly(120));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.showFrames, 120u);
    }
}

}  // namespace
}  // namespace marquee
