// Host keys as the BIOS keyboard buffer holds them: scan code in the high byte, character in
// the low byte (0 for keys without one), for a US keyboard.
#pragma once

#include <cstdint>

namespace marquee {

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
};

// The keystroke for an SDL scancode (SDL_Scancode's value) with the modifiers held, or 0 for a
// key the BIOS stores nothing for (Shift, Ctrl and Alt alone, keys a PC keyboard lacks).
std::uint16_t biosKeystroke(int sdlScancode, KeyModifiers mods);

}  // namespace marquee
