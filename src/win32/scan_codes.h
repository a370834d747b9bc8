// Windows reports a key by its position as a scan code of set 1 (with the E0 prefix as the
// "extended" flag), the same numbers the PC's keyboard sent. This maps them onto the USB HID
// usages the shared key map is written in. No Windows header: the table is plain data.
#pragma once

namespace marquee::win32 {

// The HID usage of a key, or 0 for one the PC keyboard of the time lacks.
int hidUsageFromScanCode(unsigned scanCode, bool extended);

}  // namespace marquee::win32
