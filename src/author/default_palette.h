// The default palette: the one `marquee new`'s picture has, laid out for its script. Kept
// palette entries take their colours from it when the manifest names no palette.from, so that
// a truecolour picture builds the same show wherever it is built.
#pragma once

#include <array>
#include <cstdint>

namespace marquee {

// 768 six-bit components; entries 144-255 are black.
const std::array<std::uint8_t, 768>& defaultPalette();

// What each part of it is for, as help and warnings name them.
inline constexpr const char* kDefaultPaletteLayout =
    "0-15 the text screen's 16 colours (15 white, 14 yellow), 16-47 a ramp from orange through "
    "gold to white and back, 48-63 a wave of blues, 64-127 a sky from dark blue to pink, "
    "128-135 dark hills, 136-143 greys from faint to white, 144-255 black";

}  // namespace marquee
