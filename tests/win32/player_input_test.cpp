// The Windows player's key table, which needs no Windows to run.
#include <gtest/gtest.h>

#include "live/bios_keys.h"
#include "win32/scan_codes.h"

namespace marquee::win32 {
namespace {

// A key's Windows scan code is the one the PC's keyboard sent, which the BIOS stores: going
// through the HID usage and back must give it again, for every key of set 1.
TEST(WindowsScanCodes, EveryKeyComesBackAsTheBiosScanCode) {
    int checked = 0;
    for (unsigned scan = 1; scan <= 0x58; ++scan) {
        const int usage = hidUsageFromScanCode(scan, false);
        const std::uint16_t stroke = biosKeystroke(usage, {});
        if (scan == 0x57 || scan == 0x58) {
            // F11 and F12 came with the enhanced keyboard: INT 16h AH=00h hands out nothing.
            EXPECT_EQ(usage, scan == 0x57 ? hid::f11 : hid::f12);
            EXPECT_EQ(stroke, 0);
            continue;
        }
        if (stroke != 0) {
            EXPECT_EQ(stroke >> 8, scan) << "scan code " << std::hex << scan;
            ++checked;
        }
    }
    // All but the modifiers, the locks, Pause and the two gaps.
    EXPECT_GE(checked, 75);
}

TEST(WindowsScanCodes, ExtendedKeysAreTheGreyKeysNotTheKeypad) {
    struct Case {
        unsigned scan;
        bool extended;
        int usage;
    };
    for (const Case& c : {Case{0x48, true, hid::up}, Case{0x48, false, hid::pad1 + 7},
                          Case{0x1C, true, hid::padEnter}, Case{0x1C, false, hid::enter},
                          Case{0x35, true, hid::padDivide}, Case{0x35, false, hid::slash},
                          Case{0x45, true, hid::numLock}, Case{0x53, true, hid::del},
                          Case{0x10, false, hid::a + 'q' - 'a'}, Case{0x2C, false, hid::z},
                          Case{0x7F, false, 0}, Case{0x01, true, 0}}) {
        EXPECT_EQ(hidUsageFromScanCode(c.scan, c.extended), c.usage)
            << std::hex << c.scan << (c.extended ? " extended" : "");
    }
}

}  // namespace
}  // namespace marquee::win32
