// The VGA DAC's colour components: six bits each (0..63), as the show image stores its
// palettes and as port 3C9h takes them, and their eight-bit form in files (PNG, GIF, MP4).
#pragma once

#include <cstdint>

namespace marquee {

// Six bits to eight, spreading 0..63 over 0..255 the way PNG files store a DAC palette:
// 63 is 255 and every step lands on the nearest eight-bit value. Values above 63 (bits the
// DAC ignores) give 255.
constexpr std::uint8_t dacTo8(std::uint8_t c) {
    return static_cast<std::uint8_t>(c > 63 ? 255 : (c * 255 + 31) / 63);
}

// Eight bits to the DAC's six, to the nearest step.
constexpr std::uint8_t dacFrom8(std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 63 + 127) / 255);
}

}  // namespace marquee
