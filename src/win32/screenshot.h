// F12: the emulated monitor's picture as a PNG file, written through the Windows Imaging
// Component that every Windows has.
#pragma once

#include <string>

#include "win32/window.h"

namespace marquee::win32 {

// Writes `picture` to the first of marquee-0001.png ... marquee-9999.png not yet in the
// current folder; its name, or empty with `error` set.
std::wstring writeScreenshot(const ShownPicture& picture, std::string& error);

}  // namespace marquee::win32
