/*
 * Translates one key press into the word a BIOS keyboard read would return. biosKeystroke tries
 * the letters by arithmetic, then the printable, function, navigation and keypad keys, and last a
 * switch for the remaining few; the first match returns. The tables are constant and nothing is
 * remembered between calls, so the result depends only on the usage and the modifiers passed in.
 * Every path builds its word through key, and 0 means no keystroke.
 */
#include "live/bios_keys.h"

namespace marquee {

namespace {

// INT 16h AH=00h keystrokes. Scan codes are those of scan code set 1; the grey keys of the
// enhanced keyboard come with character 0, as that service hands them out.
struct KeyRow {
    int key;
    std::uint8_t scan;
    char normal;
    char shifted;
};

// Digit 0 needs a row of its own value because its usage follows that of 9, whereas the character
// '0' precedes '1'.
constexpr KeyRow kPrintable[] = {
    {hid::digit1, 0x02, '1', '!'},      {hid::digit1 + 1, 0x03, '2', '@'},
    {hid::digit1 + 2, 0x04, '3', '#'},  {hid::digit1 + 3, 0x05, '4', '$'},
    {hid::digit1 + 4, 0x06, '5', '%'},  {hid::digit1 + 5, 0x07, '6', '^'},
    {hid::digit1 + 6, 0x08, '7', '&'},  {hid::digit1 + 7, 0x09, '8', '*'},
    {hid::digit1 + 8, 0x0A, '9', '('},  {hid::digit0, 0x0B, '0', ')'},
    {hid::minus, 0x0C, '-', '_'},       {hid::equals, 0x0D, '=', '+'},
    {hid::leftBracket, 0x1A, '[', '{'}, {hid::rightBracket, 0x1B, ']', '}'},
    {hid::semicolon, 0x27, ';', ':'},   {hid::apostrophe, 0x28, '\'', '"'},
    {hid::grave, 0x29, '`', '~'},       {hid::backslash, 0x2B, '\\', '|'},
    {hid::comma, 0x33, ',', '<'},       {hid::period, 0x34, '.', '>'},
    {hid::slash, 0x35, '/', '?'},       {hid::space, 0x39, ' ', ' '},
};

// Scan codes of A-Z in alphabetical order.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Keys without a character: scan code alone.
struct PlainRow {
    int key;
    std::uint8_t scan;
};
constexpr PlainRow kNavigation[] = {
    {hid::up, 0x48},     {hid::down, 0x50}, {hid::left, 0x4B},   {hid::right, 0x4D},
    {hid::home, 0x47},   {hid::end, 0x4F},  {hid::pageUp, 0x49}, {hid::pageDown, 0x51},
    {hid::insert, 0x52}, {hid::del, 0x53},
};

// The keypad: its digit (with Num Lock) and the navigation key it doubles as.
struct PadRow {
    int key;
    std::uint8_t scan;
    char digit;
};
// The usages count up from pad1, so pad1 + 6 is the 7 key. Rows follow the scan codes instead.
constexpr PadRow kKeypad[] = {
    {hid::pad1 + 6, 0x47, '7'}, {hid::pad1 + 7, 0x48, '8'},  {hid::pad9, 0x49, '9'},
    {hid::pad1 + 3, 0x4B, '4'}, {hid::pad1 + 4, 0x4C, '5'},  {hid::pad1 + 5, 0x4D, '6'},
    {hid::pad1, 0x4F, '1'},     {hid::pad1 + 1, 0x50, '2'},  {hid::pad1 + 2, 0x51, '3'},
    {hid::pad0, 0x52, '0'},     {hid::padPeriod, 0x53, '.'},
};

// Scan code 0x1E with 'a' (0x61) gives 0x1E61. The mask keeps a character from spilling into the
// scan code.
constexpr std::uint16_t key(std::uint8_t scan, unsigned character) {
    return static_cast<std::uint16_t>(scan << 8 | (character & 0xFF));
}

}  // namespace

std::uint16_t biosKeystroke(int hidUsage, KeyModifiers mods) {
    const int code = hidUsage;
    if (code >= hid::a && code <= hid::z) {
        const int index = code - hid::a;
        const std::uint8_t scan = kLetterScan[index];
        // Alt is tested before Ctrl, and Ctrl before Shift, so with several held the earlier test
        // decides.
        if (mods.alt) {
            return key(scan, 0);
        }
        if (mods.ctrl) {
            // Control characters count from 1 at A: Ctrl+C is index 2, hence character 3 and the
            // word 0x2E03.
            return key(scan, static_cast<unsigned>(index + 1));
        }
        // Shift and Caps Lock cancel each other: both held or neither gives lower case.
        const bool upper = mods.shift != mods.capsLock;
        return key(scan, static_cast<unsigned>((upper ? 'A' : 'a') + index));
    }
    for (const auto& row : kPrintable) {
        if (row.key == code) {
            if (mods.alt) {
                return key(row.scan, 0);
            }
            // Caps Lock plays no part here, unlike for letters.
            return key(row.scan, static_cast<unsigned char>(mods.shift ? row.shifted : row.normal));
        }
    }
    if (code >= hid::f1 && code <= hid::f10) {
        const auto n = static_cast<std::uint8_t>(code - hid::f1);
        // Each modifier selects its own run of ten scan codes, with the same precedence as for
        // letters. Shift+F3 is 0x54 + 2 = 0x56, giving 0x5600. F11 and F12 lie outside the range
        // and end up as 0.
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
            // Shift reverses Num Lock for as long as it is held. Without the digit, keypad 8
            // yields 0x4800, the same word as the up arrow.
            const bool digit = mods.numLock != mods.shift;
            return digit ? key(row.scan, static_cast<unsigned char>(row.digit)) : key(row.scan, 0);
        }
    }
    switch (code) {
        case hid::escape: return key(0x01, 0x1B);
        case hid::backspace: return key(0x0E, mods.ctrl ? 0x7F : 0x08);
        case hid::tab: return mods.shift ? key(0x0F, 0) : key(0x0F, 0x09);
        case hid::enter:
        // Both Enter keys give the same word, so a reader cannot tell them apart.
        case hid::padEnter: return key(0x1C, mods.ctrl ? 0x0A : 0x0D);
        case hid::padMinus: return key(0x4A, '-');
        case hid::padPlus: return key(0x4E, '+');
        case hid::padMultiply: return key(0x37, '*');
        case hid::padDivide: return key(0x35, '/');
        // No keystroke above has scan code 0, so 0 cannot be mistaken for a key.
        default: return 0;
    }
}

}  // namespace marquee
