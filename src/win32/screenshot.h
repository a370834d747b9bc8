// F12: the emulated monitor's picture as a PNG file, written through the Windows Imaging
// Component that every Windows has.
#pragma once

#include <cstdint>
#include <string>

namespace marquee::win32 {

// Writes `width` x `height` RGB pixels to the first of marquee-0001.png ... marquee-9999.png
// not yet in the current folder; its name, or empty with `error` set.
std::wstring writeScreenshot(const std::uint8_t* rgb, int width, int height, std::string& error);

}  // namespace marquee::win32
