/*
 * Turns the state of the emulated adapter into one picture per call. The indexed renderer does the
 * work: it writes a palette index for each dot and converts the DAC to eight bits, and the RGB
 * renderer runs it and then looks each index up. Nothing is kept between calls, so the blink phase
 * comes wholly from the refresh number passed in.
 */
#include "platform/monitor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marquee {

MonitorFrame renderMonitor(const EmulatedPc& pc, std::uint64_t refresh,
                           std::span<std::uint8_t> rgb) {
    // The indexes go into the last third of the buffer; expanding them from the front never
    // overtakes the index still to be read.
    std::array<std::uint8_t, 768> palette8;
    // The offset is fixed by the largest frame, so `rgb` must have its full size even for a
    // 320x200 picture.
    const std::span<std::uint8_t> indices = rgb.subspan(2 * kMonitorMaxPixels, kMonitorMaxPixels);
    const MonitorFrame frame = renderMonitorIndexed(pc, refresh, indices, palette8);
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        // For the last of N pixels the write covers bytes 3N-3 to 3N-1 while its index sits at
        // 3N-1; that index has been read before the copy starts.
        std::memcpy(rgb.data() + i * 3, palette8.data() + indices[i] * 3, 3);
    }
    return frame;
}

MonitorFrame renderMonitorIndexed(const EmulatedPc& pc, std::uint64_t refresh,
                                  std::span<std::uint8_t> indices,
                                  std::span<std::uint8_t, 768> palette8) {
    const bool graphics = pc.displayMode() == DisplayMode::graphics;
    const MonitorFrame frame =
        graphics ? MonitorFrame{320, 200} : MonitorFrame{kTextPixelWidth, kTextPixelHeight};
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    // A blanked screen keeps the size of its mode, so blanking alone never changes the frame's
    // dimensions.
    if (!pc.displayEnabled()) {
        std::memset(indices.data(), 0, pixels);
        std::fill(palette8.begin(), palette8.end(), std::uint8_t{0});
        return frame;
    }
    const auto dac = pc.dac();
    for (std::size_t i = 0; i < 768; ++i) {
        palette8[i] = dacTo8(dac[i]);
    }
    if (graphics) {
        // Mode 13h memory already holds one DAC index per pixel, so 64000 bytes are copied
        // untranslated.
        std::memcpy(indices.data(), pc.framebuffer().data(), pixels);
        return frame;
    }
    const auto text = pc.textMemory();
    const auto font = pc.fontPlane();
    const auto attrToDac = textAttributeToDac();
    // The cursor blinks every 16 refreshes, blinking characters every 32.
    const bool cursorShown = (refresh / 16) % 2 == 0;
    // At refresh 40, 40 / 16 = 2 is even and the cursor shows, while 40 / 32 = 1 is odd and
    // blinking characters are hidden.
    const bool blinkShown = (refresh / 32) % 2 == 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row * 80 + col) * 2;
            const std::uint8_t ch = text[cell];
            const std::uint8_t attr = text[cell + 1];
            const std::uint8_t fg = attrToDac[attr & 0x0F];
            // Bit 7 means blinking, so the background has three bits: attribute 9Fh is colour 15
            // on colour 1, blinking.
            const std::uint8_t bg = attrToDac[(attr >> 4) & 0x07];
            const bool hidden = (attr & 0x80) && !blinkShown;
            // Line-drawing characters C0h-DFh repeat their 8th dot in the 9th column.
            const bool lineGraphic = ch >= 0xC0 && ch <= 0xDF;
            const bool cursorCell =
                cursorShown && row == pc.cursorRow() && col == pc.cursorColumn();
            for (int line = 0; line < 16; ++line) {
                unsigned bits = hidden ? 0 : font[static_cast<std::size_t>(ch) * 32 + line];
                // Bit 0 is the 9th dot.
                bits = (bits << 1) | (lineGraphic ? bits & 1 : 0);
                // This comes after the hiding above, so the cursor's two lines show even on a
                // character that has blinked off.
                if (cursorCell && line >= 14) {
                    bits = 0x1FF;
                }
                std::uint8_t* out = indices.data() +
                                    static_cast<std::size_t>(row * 16 + line) * kTextPixelWidth +
                                    static_cast<std::size_t>(col) * 9;
                for (int dot = 0; dot < 9; ++dot) {
                    out[dot] = (bits >> (8 - dot)) & 1 ? fg : bg;
                }
            }
        }
    }
    return frame;
}

}  // namespace marquee
