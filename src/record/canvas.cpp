/*
 * Holds a picture as packed RGB rows and draws on it. All drawing ends in put, which drops pixels
 * outside the canvas: fill goes through it, outlines and enlarged pictures are made of fills, and
 * text sets its glyph dots directly.
 */
#include "record/canvas.h"

#include <algorithm>

#include "platform/emulated_pc.h"

namespace marquee {

// Sizes below 1 become 1, so the buffer is never empty.
Canvas::Canvas(int width, int height, Rgb background)
    : width_(std::max(1, width)), height_(std::max(1, height)) {
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    fill({0, 0, width_, height_}, background);
}

// Outside the canvas this returns black, which a caller can't tell from a black pixel.
Rgb Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {};
    }
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
}

void Canvas::put(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

// The right and bottom edges are exclusive: x = -5 with w = 20 covers columns 0 to 14. A zero or
// negative size draws nothing.
void Canvas::fill(const Rect& r, Rgb colour) {
    const int x0 = std::max(0, r.x);
    const int y0 = std::max(0, r.y);
    const int x1 = std::min(width_, r.x + r.w);
    const int y1 = std::min(height_, r.y + r.h);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            put(x, y, colour);
        }
    }
}

void Canvas::frame(const Rect& r, Rgb colour) {
    fill({r.x, r.y, r.w, 1}, colour);
    fill({r.x, r.y + r.h - 1, r.w, 1}, colour);
    fill({r.x, r.y, 1, r.h}, colour);
    fill({r.x + r.w - 1, r.y, 1, r.h}, colour);
}

void Canvas::picture(int x, int y, const std::uint8_t* rgb, int w, int h, int scale) {
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            const std::uint8_t* p = rgb + (static_cast<std::size_t>(sy) * w + sx) * 3;
            // With x = 10 and scale 3, source column 2 fills columns 16 to 18.
            fill({x + sx * scale, y + sy * scale, scale, scale}, {p[0], p[1], p[2]});
        }
    }
}

int Canvas::text(int x, int y, std::string_view s, Rgb colour, int height) {
    // Any height other than 16 selects the 8x8 font.
    const int rows = height == 16 ? 16 : 8;
    const auto font = romFont(static_cast<unsigned>(rows));
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Without the cast, characters from 80h up could give a negative font index where char is
        // signed.
        const auto c = static_cast<std::uint8_t>(s[i]);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t bits = font[static_cast<std::size_t>(c) * rows + r];
            for (int b = 0; b < 8; ++b) {
                if ((bits >> (7 - b)) & 1) {
                    put(x + static_cast<int>(i) * 8 + b, y + r, colour);
                }
            }
        }
    }
    // The full width is returned even if the canvas's edge cut the text.
    return textWidth(s);
}

}  // namespace marquee
