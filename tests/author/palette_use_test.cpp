// The palette entries a show's text and cycling use, read as the show reads the script.
#include "author/palette_use.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marquee {
namespace {

TEST(PaletteUse, TheColoursTextIsDrawnInAndWhatCommandsAndChannelsName) {
    const struct {
        const char* script;
        const char* entries;
    } cases[] = {
        {"[END]", ""},
        {"[Tc 15][END]", ""},  // no text is drawn in it
        {"Hi[END]", "32"},     // the stored colour map
        {"[Tc 15]Hi[END]", "15"},
        // "A" is drawn in 32 at first and in 20 on every later pass.
        {"A[Tc 15]B[Tc 20][END]", "15, 20, 32"},
        {"[Tc 1]x[Ti 1,64]y[END]", "1, 64-95"},
        {"[Tc 1]x[Ti 1,250]y[END]", "0-25, 250-255"},  // wraps past 255
        {"[Pc 9,1,2,3][Pr 250,10][END]", "9, 250-255"},
        {"[Cc 1,10,12,1,3][Cc 2,254,1,0,3][Cc 3,40,40,0,1][Cc 4,60,70,2,1][END]",
         "0-1, 10-12, 254-255"},  // a single entry and an off channel move nothing
    };
    for (const auto& c : cases) {
        ShowImage image;
        initShowImage(image);
        std::memset(image.scriptText, 0, kScriptBytes);
        std::memcpy(image.scriptText, c.script, std::strlen(c.script));
        EXPECT_EQ(formatEntries(paletteEntriesInUse(image)), c.entries) << c.script;
    }
}

}  // namespace
}  // namespace marquee
