/*
 * Runs biosKeystroke over a table of USB HID usage numbers and modifiers and compares each
 * returned word, scan code high and character low.
 */
#include "live/bios_keys.h"

#include <gtest/gtest.h>

namespace marquee {
namespace {

// Keys by USB HID usage (which is also the SDL scancode).
TEST(BiosKeys, KeysComeAsTheBiosStoresThem) {
    struct Case {
        int key;
        KeyModifiers mods;
        std::uint16_t stroke;
    };
    const KeyModifiers none;
    const KeyModifiers shift{.shift = true};
    const KeyModifiers ctrl{.ctrl = true};
    const KeyModifiers alt{.alt = true};
    const KeyModifiers caps{.capsLock = true};
    const KeyModifiers num{.numLock = true};
    // Usage 96, the keypad 8, gives 0x4800 like the up arrow (82), and with num lock 0x4838, the
    // same scan code with '8' (0x38) as its character. Both Enter keys, 40 and 88, give one word.
    // Numbers that are no key at all, such as -1 and 9999, must give 0 too.
    const Case cases[] = {
        {4, none, 0x1E61},
        {4, shift, 0x1E41},
        {4, caps, 0x1E41},
        {29, ctrl, 0x2C1A},
        {20, alt, 0x1000},
        {30, shift, 0x0221},
        {44, none, 0x3920},
        {40, none, 0x1C0D},
        {88, none, 0x1C0D},
        {41, none, 0x011B},
        {42, none, 0x0E08},
        {43, shift, 0x0F00},
        {58, none, 0x3B00},
        {67, alt, 0x7100},
        {82, none, 0x4800},
        {96, none, 0x4800},
        {96, num, 0x4838},
        {56, shift, 0x353F},
        // Modifiers alone and keys a PC keyboard lacks store nothing.
        {225, none, 0},
        {224, none, 0},
        {104, none, 0},
        {9999, none, 0},
        {-1, none, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(biosKeystroke(c.key, c.mods), c.stroke) << "usage " << c.key;
    }
}

}  // namespace
}  // namespace marquee
