// How a picture of the emulated monitor is enlarged for export: every output pixel repeats one
// source pixel, so edges stay sharp and no colour is invented. With the 4:3 shape, mode 13h's
// 320x200 becomes 320N x 240N: columns repeat N times and rows N * 6/5 times on average (each
// row whole, 5 x 6 at N = 5). The text screen's 720x400 is mapped onto the same canvas the
// same way, by the nearest source pixel.
#pragma once

#include <array>
#include <cstdint>

namespace marquee {

// Largest export scale, and so the largest canvas: 2560 x 1920.
inline constexpr int kMaxExportScale = 8;
inline constexpr int kMaxCanvasSide = 320 * kMaxExportScale;

struct CanvasSize {
    int width = 0;
    int height = 0;
};

constexpr CanvasSize exportCanvas(int scale, bool aspect) {
    return {320 * scale, (aspect ? 240 : 200) * scale};
}

class PixelMap {
public:
    static constexpr int kMaxSource = 720;

    // Source `sourceWidth` x `sourceHeight` (at most 720 x 400) onto `canvas`.
    void build(int sourceWidth, int sourceHeight, CanvasSize canvas) {
        sourceWidth_ = sourceWidth;
        sourceHeight_ = sourceHeight;
        canvas_ = canvas;
        fill(column_.data(), firstColumn_.data(), sourceWidth, canvas.width);
        fill(row_.data(), firstRow_.data(), sourceHeight, canvas.height);
    }

    int sourceWidth() const { return sourceWidth_; }
    int sourceHeight() const { return sourceHeight_; }
    CanvasSize canvas() const { return canvas_; }
    // The source column of output column x, the source row of output row y.
    int column(int x) const { return column_[static_cast<std::size_t>(x)]; }
    int row(int y) const { return row_[static_cast<std::size_t>(y)]; }
    // The first output column showing source column c (c = source width: the canvas width).
    int firstColumn(int c) const { return firstColumn_[static_cast<std::size_t>(c)]; }
    int firstRow(int r) const { return firstRow_[static_cast<std::size_t>(r)]; }

private:
    static void fill(std::uint16_t* map, std::uint16_t* first, int source, int out) {
        int next = 0;
        for (int o = 0; o < out; ++o) {
            const int s = static_cast<int>(static_cast<std::int64_t>(o) * source / out);
            map[o] = static_cast<std::uint16_t>(s);
            while (next <= s) {
                first[next++] = static_cast<std::uint16_t>(o);
            }
        }
        while (next <= source) {
            first[next++] = static_cast<std::uint16_t>(out);
        }
    }

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    CanvasSize canvas_;
    std::array<std::uint16_t, kMaxCanvasSide> column_{};
    std::array<std::uint16_t, kMaxCanvasSide> row_{};
    std::array<std::uint16_t, kMaxSource + 1> firstColumn_{};
    std::array<std::uint16_t, kMaxSource + 1> firstRow_{};
};

}  // namespace marquee
