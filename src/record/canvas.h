// An RGB picture to draw a sheet on: filled rectangles, pictures placed and enlarged, and text
// in the ROM's fonts (8x8 and 8x16, code page 437).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace marquee {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* rgb() const { return pixels_.data(); }
    Rgb at(int x, int y) const;

    // Everything drawn is cut at the canvas's edges.
    void fill(const Rect& r, Rgb colour);
    void frame(const Rect& r, Rgb colour);  // a one-pixel outline
    void put(int x, int y, Rgb colour);
    // `w` x `h` RGB pixels, each drawn as a `scale` x `scale` block.
    void picture(int x, int y, const std::uint8_t* rgb, int w, int h, int scale);
    // Text in the 8x8 ROM font (`height` 8) or the 8x16 one (16); the glyphs' set pixels only.
    // Returns the width drawn.
    int text(int x, int y, std::string_view s, Rgb colour, int height = 8);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// The width text takes in the ROM fonts: 8 pixels a character.
inline int textWidth(std::string_view s) { return static_cast<int>(s.size()) * 8; }

}  // namespace marquee
