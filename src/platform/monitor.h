// What the emulated monitor shows: the adapter's output turned into RGB pixels.
#pragma once

#include <cstdint>
#include <span>

#include "layout/dac.h"
#include "platform/emulated_pc.h"

namespace marquee {

inline constexpr int kTextPixelWidth = 720;
inline constexpr int kTextPixelHeight = 400;
inline constexpr std::size_t kMonitorMaxBytes =
    static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight * 3;

struct MonitorFrame {
    int width = 0;
    int height = 0;
};

// Renders the current display into `rgb` (at least kMonitorMaxBytes): 320x200 in mode 13h,
// 720x400 (9-dot cells) in text mode, black while the display is blanked. `refresh` times the
// cursor and the blinking characters.
MonitorFrame renderMonitor(const EmulatedPc& pc, std::uint64_t refresh,
                           std::span<std::uint8_t> rgb);

inline constexpr std::size_t kMonitorMaxPixels =
    static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight;

// The same picture as renderMonitor, as colour indexes (at least kMonitorMaxPixels) into
// `palette8`, 256 eight-bit RGB triples: the framebuffer and the DAC in mode 13h, each dot's
// DAC entry in text mode, index 0 of an all-black palette while the display is blanked.
MonitorFrame renderMonitorIndexed(const EmulatedPc& pc, std::uint64_t refresh,
                                  std::span<std::uint8_t> indices,
                                  std::span<std::uint8_t, 768> palette8);

}  // namespace marquee
