/*
 * Turns one SDL scancode and the modifiers held into the word a BIOS keyboard read would return.
 * biosKeystroke tries letters, printable keys, F1 to F10, navigation keys, the keypad and then
 * single keys, and the first match returns. No key stands in two of the tables, so their order
 * does not change a result. Letters and function keys are computed from their distance to A or F1,
 * which relies on SDL numbering them consecutively. Nothing is kept between calls.
 */
#include "host/bios_keys.h"

#include <SDL.h>

namespace marquee {

namespace {

// INT 16h AH=00h keystrokes. Scan codes are those of scan code set 1; the grey keys of the
// enhanced keyboard come with character 0, as that service hands them out.
struct KeyRow {
    SDL_Scancode key;
    std::uint8_t scan;
    char normal;
    char shifted;
};

constexpr KeyRow kPrintable[] = {
    {SDL_SCANCODE_1, 0x02, '1', '!'},   {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},   {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},   {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},   {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},   {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'}, {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'}, {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'}, {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'}, {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'}, {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
};

// Scan codes of A-Z in alphabetical order.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Keys without a character: scan code alone.
struct PlainRow {
    SDL_Scancode key;
    std::uint8_t scan;
};
constexpr PlainRow kNavigation[] = {
    {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_DOWN, 0x50},     {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},  {SDL_SCANCODE_HOME, 0x47},     {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_PAGEUP, 0x49}, {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
};

// The keypad: its digit (with Num Lock) and the navigation key it doubles as.
struct PadRow {
    SDL_Scancode key;
    // Shared with the navigation key: keypad 7 and Home are both 0x47, so only the character byte
    // tells a digit from a movement.
    std::uint8_t scan;
    char digit;
};
constexpr PadRow kKeypad[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7'}, {SDL_SCANCODE_KP_8, 0x48, '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9'}, {SDL_SCANCODE_KP_4, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5'}, {SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1'}, {SDL_SCANCODE_KP_2, 0x50, '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3'}, {SDL_SCANCODE_KP_0, 0x52, '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

// Packs the two bytes: scan 0x1E with 'a' (0x61) gives 0x1E61. The mask keeps a wider character
// value from spilling into the scan code.
constexpr std::uint16_t key(std::uint8_t scan, unsigned character) {
    return static_cast<std::uint16_t>(scan << 8 | (character & 0xFF));
}

}  // namespace

std::uint16_t biosKeystroke(int sdlScancode, KeyModifiers mods) {
    // Reject values outside SDL's range before the cast to the enum.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) {
        return 0;
    }
    const auto code = static_cast<SDL_Scancode>(sdlScancode);
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        const int index = code - SDL_SCANCODE_A;
        const std::uint8_t scan = kLetterScan[index];
        // Alt is tested first, so it wins over Ctrl, Shift and Caps Lock: Alt+A is 0x1E00.
        if (mods.alt) {
            return key(scan, 0);
        }
        if (mods.ctrl) {
            // Ctrl with a letter gives control codes 1 to 26: for Ctrl+C the index is 2, so the
            // result is 0x2E03.
            return key(scan, static_cast<unsigned>(index + 1));
        }
        // Shift and Caps Lock cancel each other: both on gives a small letter.
        const bool upper = mods.shift != mods.capsLock;
        return key(scan, static_cast<unsigned>((upper ? 'A' : 'a') + index));
    }
    for (const auto& row : kPrintable) {
        if (row.key == code) {
            if (mods.alt) {
                return key(row.scan, 0);
            }
            // Caps Lock has no say here; Shift+2 gives 0x0340, '@' on scan code 3.
            return key(row.scan, static_cast<unsigned char>(mods.shift ? row.shifted : row.normal));
        }
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
        const auto n = static_cast<std::uint8_t>(code - SDL_SCANCODE_F1);
        // Each modifier has its own run of ten codes, with Alt before Ctrl before Shift. Shift+F3
        // is 0x54 + 2, so 0x5600.
        const std::uint8_t base = mods.alt ? 0x68 : mods.ctrl ? 0x5E : mods.shift ? 0x54 : 0x3B;
        return key(static_cast<std::uint8_t>(base + n), 0);
    }
    for (const auto& row : kNavigation) {
        if (row.key == code) {
            return key(row.scan, 0);
        }
    }
    for (const auto& row : kKeypad) {
        if (row.key == code) {
            // Shift reverses Num Lock: with Num Lock on, keypad 7 gives 0x4737, and with Shift as
            // well 0x4700, the same as Home.
            const bool digit = mods.numLock != mods.shift;
            return digit ? key(row.scan, static_cast<unsigned char>(row.digit)) : key(row.scan, 0);
        }
    }
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return key(0x01, 0x1B);
        case SDL_SCANCODE_BACKSPACE: return key(0x0E, mods.ctrl ? 0x7F : 0x08);
        case SDL_SCANCODE_TAB: return mods.shift ? key(0x0F, 0) : key(0x0F, 0x09);
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return key(0x1C, mods.ctrl ? 0x0A : 0x0D);
        case SDL_SCANCODE_KP_MINUS: return key(0x4A, '-');
        case SDL_SCANCODE_KP_PLUS: return key(0x4E, '+');
        case SDL_SCANCODE_KP_MULTIPLY: return key(0x37, '*');
        case SDL_SCANCODE_KP_DIVIDE: return key(0x35, '/');
        // Each key matched above has a nonzero scan code, so 0 cannot be mistaken for a keystroke.
        default: return 0;
    }
}

}  // namespace marquee
