/*
 * Checks a table of key presses against the 16-bit word biosKeystroke returns for each: the PC
 * scan code in the high byte and the character in the low byte, with 0 for a key that stores
 * nothing. The keys are given as SDL scancodes.
 */
#include "host/bios_keys.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

namespace marquee {
namespace {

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
    // Plain A gives 0x1E61, scan code 0x1E and 'a' (0x61); shift or caps lock changes only the low
    // byte, to 0x41. Ctrl+Z gives character 0x1A, 26 for the 26th letter, and Alt+Q gives
    // character 0.
    const Case cases[] = {
        {SDL_SCANCODE_A, none, 0x1E61},       {SDL_SCANCODE_A, shift, 0x1E41},
        {SDL_SCANCODE_A, caps, 0x1E41},       {SDL_SCANCODE_Z, ctrl, 0x2C1A},
        {SDL_SCANCODE_Q, alt, 0x1000},        {SDL_SCANCODE_1, shift, 0x0221},
        {SDL_SCANCODE_SPACE, none, 0x3920},   {SDL_SCANCODE_RETURN, none, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, none, 0x1C0D}, {SDL_SCANCODE_ESCAPE, none, 0x011B},
        {SDL_SCANCODE_BACKSPACE, none, 0x0E08}, {SDL_SCANCODE_TAB, shift, 0x0F00},
        {SDL_SCANCODE_F1, none, 0x3B00},      {SDL_SCANCODE_F10, alt, 0x7100},
        {SDL_SCANCODE_UP, none, 0x4800},      {SDL_SCANCODE_KP_8, none, 0x4800},
        {SDL_SCANCODE_KP_8, num, 0x4838},     {SDL_SCANCODE_SLASH, shift, 0x353F},
        // Modifiers alone and keys a PC keyboard lacks store nothing.
        {SDL_SCANCODE_LSHIFT, none, 0},       {SDL_SCANCODE_LCTRL, none, 0},
        {SDL_SCANCODE_F13, none, 0},          {9999, none, 0}, {-1, none, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(biosKeystroke(c.key, c.mods), c.stroke) << "scancode " << c.key;
    }
}

}  // namespace
}  // namespace marquee
