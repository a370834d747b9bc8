// Host keys as the BIOS keyboard buffer holds them: scan code in the high byte, character in
// the low byte (0 for keys without one), for a US keyboard.
//
// Keys are named by their position as USB HID usages (keyboard page 07h), the one numbering
// every host can reach: SDL's scancodes are these numbers, a browser's KeyboardEvent.code and
// a Windows scan code map onto them by a table.
#pragma once

#include <cstdint>

namespace marquee {

// The USB HID keyboard usages a PC keyboard of the time has.
namespace hid {
inline constexpr int a = 4, z = 29, digit1 = 30, digit0 = 39;
inline constexpr int enter = 40, escape = 41, backspace = 42, tab = 43, space = 44;
inline constexpr int minus = 45, equals = 46, leftBracket = 47, rightBracket = 48;
inline constexpr int backslash = 49, semicolon = 51, apostrophe = 52, grave = 53;
inline constexpr int comma = 54, period = 55, slash = 56, capsLock = 57;
inline constexpr int f1 = 58, f10 = 67, f11 = 68, f12 = 69;
inline constexpr int insert = 73, home = 74, pageUp = 75, del = 76, end = 77, pageDown = 78;
inline constexpr int right = 79, left = 80, down = 81, up = 82, numLock = 83;
inline constexpr int padDivide = 84, padMultiply = 85, padMinus = 86, padPlus = 87;
inline constexpr int padEnter = 88, pad1 = 89, pad9 = 97, pad0 = 98, padPeriod = 99;
}  // namespace hid

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
};

// The keystroke for a key (its USB HID usage) with the modifiers held, or 0 for a key the
// BIOS stores nothing for (Shift, Ctrl and Alt alone, keys a PC keyboard lacks).
std::uint16_t biosKeystroke(int hidUsage, KeyModifiers mods);

}  // namespace marquee
