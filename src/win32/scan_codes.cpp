#include "win32/scan_codes.h"

#include "live/bios_keys.h"

namespace marquee::win32 {

namespace {

// Scan codes 01h-58h without the prefix, in order; 0 where set 1 has no key.
// clang-format off
constexpr unsigned char kPlain[0x59] = {
    0,                                                      // 00
    hid::escape,                                            // 01
    hid::digit1, hid::digit1 + 1, hid::digit1 + 2, hid::digit1 + 3, hid::digit1 + 4,
    hid::digit1 + 5, hid::digit1 + 6, hid::digit1 + 7, hid::digit1 + 8, hid::digit0,  // 02-0B
    hid::minus, hid::equals, hid::backspace, hid::tab,     // 0C-0F
    hid::a + 'q' - 'a', hid::a + 'w' - 'a', hid::a + 'e' - 'a', hid::a + 'r' - 'a',
    hid::a + 't' - 'a', hid::a + 'y' - 'a', hid::a + 'u' - 'a', hid::a + 'i' - 'a',
    hid::a + 'o' - 'a', hid::a + 'p' - 'a',                 // 10-19
    hid::leftBracket, hid::rightBracket, hid::enter,
    224,                                                    // 1D left Ctrl
    hid::a + 'a' - 'a', hid::a + 's' - 'a', hid::a + 'd' - 'a', hid::a + 'f' - 'a',
    hid::a + 'g' - 'a', hid::a + 'h' - 'a', hid::a + 'j' - 'a', hid::a + 'k' - 'a',
    hid::a + 'l' - 'a',                                     // 1E-26
    hid::semicolon, hid::apostrophe, hid::grave,
    225,                                                    // 2A left Shift
    hid::backslash,
    hid::a + 'z' - 'a', hid::a + 'x' - 'a', hid::a + 'c' - 'a', hid::a + 'v' - 'a',
    hid::a + 'b' - 'a', hid::a + 'n' - 'a', hid::a + 'm' - 'a',  // 2C-32
    hid::comma, hid::period, hid::slash,
    229,                                                    // 36 right Shift
    hid::padMultiply,
    226,                                                    // 38 left Alt
    hid::space, hid::capsLock,
    hid::f1, hid::f1 + 1, hid::f1 + 2, hid::f1 + 3, hid::f1 + 4, hid::f1 + 5, hid::f1 + 6,
    hid::f1 + 7, hid::f1 + 8, hid::f10,                     // 3B-44
    72,                                                     // 45 Pause (Num Lock is E0 45)
    71,                                                     // 46 Scroll Lock
    hid::pad1 + 6, hid::pad1 + 7, hid::pad9, hid::padMinus,
    hid::pad1 + 3, hid::pad1 + 4, hid::pad1 + 5, hid::padPlus,
    hid::pad1, hid::pad1 + 1, hid::pad1 + 2, hid::pad0, hid::padPeriod,  // 47-53
    0, 0,
    100,                                                    // 56 the 102nd key
    hid::f11, hid::f12,                                     // 57-58
};
// clang-format on

struct Extended {
    unsigned char scan;
    unsigned char usage;
};
constexpr Extended kExtended[] = {
    {0x1C, hid::padEnter},
    {0x1D, 228 /* right Ctrl */},
    {0x35, hid::padDivide},
    {0x37, 70 /* Print Screen */},
    {0x38, 230 /* right Alt */},
    {0x45, hid::numLock},
    {0x47, hid::home},
    {0x48, hid::up},
    {0x49, hid::pageUp},
    {0x4B, hid::left},
    {0x4D, hid::right},
    {0x4F, hid::end},
    {0x50, hid::down},
    {0x51, hid::pageDown},
    {0x52, hid::insert},
    {0x53, hid::del},
    {0x5B, 227 /* left Windows */},
    {0x5C, 231 /* right Windows */},
    {0x5D, 101 /* Menu */},
};

}  // namespace

int hidUsageFromScanCode(unsigned scanCode, bool extended) {
    if (!extended) {
        return scanCode < sizeof kPlain ? kPlain[scanCode] : 0;
    }
    for (const Extended& e : kExtended) {
        if (e.scan == scanCode) {
            return e.usage;
        }
    }
    return 0;
}

}  // namespace marquee::win32
