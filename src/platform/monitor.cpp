#include "platform/monitor.h"

#include <algorithm>
#include <cstring>

namespace marquee {

MonitorFrame renderMonitor(const EmulatedPc& pc, std::uint64_t refresh, std::span<std::uint8_t> rgb) {
    const auto dac = pc.dac();
    std::uint8_t colours[256][3];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            colours[i][c] = dacTo8(dac[static_cast<std::size_t>(i * 3 + c)]);
        }
    }
    if (pc.displayMode() == DisplayMode::graphics) {
        const MonitorFrame frame{320, 200};
        if (!pc.displayEnabled()) {
            std::memset(rgb.data(), 0, 320 * 200 * 3);
            return frame;
        }
        const auto fb = pc.framebuffer();
        for (std::size_t i = 0; i < fb.size(); ++i) {
            std::memcpy(rgb.data() + i * 3, colours[fb[i]], 3);
        }
        return frame;
    }

    const MonitorFrame frame{kTextPixelWidth, kTextPixelHeight};
    if (!pc.displayEnabled()) {
        std::memset(rgb.data(), 0, kMonitorMaxBytes);
        return frame;
    }
    const auto text = pc.textMemory();
    const auto font = pc.fontPlane();
    const auto attrToDac = textAttributeToDac();
    // The cursor blinks every 16 refreshes, blinking characters every 32.
    const bool cursorShown = (refresh / 16) % 2 == 0;
    const bool blinkShown = (refresh / 32) % 2 == 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row * 80 + col) * 2;
            const std::uint8_t ch = text[cell];
            const std::uint8_t attr = text[cell + 1];
            const std::uint8_t* fg = colours[attrToDac[attr & 0x0F]];
            const std::uint8_t* bg = colours[attrToDac[(attr >> 4) & 0x07]];
            const bool hidden = (attr & 0x80) && !blinkShown;
            // Line-drawing characters C0h-DFh repeat their 8th dot in the 9th column.
            const bool lineGraphic = ch >= 0xC0 && ch <= 0xDF;
            for (int line = 0; line < 16; ++line) {
                std::uint8_t bits = hidden ? 0 : font[static_cast<std::size_t>(ch) * 32 + line];
                if (cursorShown && row == pc.cursorRow() && col == pc.cursorColumn() && line >= 14) {
                    bits = 0xFF;
                }
                std::uint8_t* out =
                    rgb.data() + (static_cast<std::size_t>(row * 16 + line) * kTextPixelWidth +
                                  static_cast<std::size_t>(col) * 9) * 3;
                for (int dot = 0; dot < 9; ++dot) {
                    bool on;
                    if (dot < 8) {
                        on = (bits >> (7 - dot)) & 1;
                    } else {
                        on = lineGraphic && (bits & 1);
                        if (cursorShown && row == pc.cursorRow() && col == pc.cursorColumn() &&
                            line >= 14) {
                            on = true;
                        }
                    }
                    std::memcpy(out + dot * 3, on ? fg : bg, 3);
                }
            }
        }
    }
    return frame;
}

MonitorFrame renderMonitorIndexed(const EmulatedPc& pc, std::uint64_t refresh,
                                  std::span<std::uint8_t> indices,
                                  std::span<std::uint8_t, 768> palette8) {
    const bool graphics = pc.displayMode() == DisplayMode::graphics;
    const MonitorFrame frame = graphics ? MonitorFrame{320, 200}
                                        : MonitorFrame{kTextPixelWidth, kTextPixelHeight};
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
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
        std::memcpy(indices.data(), pc.framebuffer().data(), pixels);
        return frame;
    }
    const auto text = pc.textMemory();
    const auto font = pc.fontPlane();
    const auto attrToDac = textAttributeToDac();
    // The cursor blinks every 16 refreshes, blinking characters every 32.
    const bool cursorShown = (refresh / 16) % 2 == 0;
    const bool blinkShown = (refresh / 32) % 2 == 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row * 80 + col) * 2;
            const std::uint8_t ch = text[cell];
            const std::uint8_t attr = text[cell + 1];
            const std::uint8_t fg = attrToDac[attr & 0x0F];
            const std::uint8_t bg = attrToDac[(attr >> 4) & 0x07];
            const bool hidden = (attr & 0x80) && !blinkShown;
            // Line-drawing characters C0h-DFh repeat their 8th dot in the 9th column.
            const bool lineGraphic = ch >= 0xC0 && ch <= 0xDF;
            const bool cursorCell = cursorShown && row == pc.cursorRow() && col == pc.cursorColumn();
            for (int line = 0; line < 16; ++line) {
                unsigned bits = hidden ? 0 : font[static_cast<std::size_t>(ch) * 32 + line];
                // Bit 0 is the 9th dot.
                bits = (bits << 1) | (lineGraphic ? bits & 1 : 0);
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
