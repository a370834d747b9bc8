/*
 * Recognises the author's key combinations and builds the overlay in three stages that keep no
 * state between calls. formatOverlay turns the show's state into fixed-width text, renderOverlay
 * rasterises that text into a small RGB image, and drawOverlay copies the image, enlarged, into
 * 32-bit pixels. Since drawOverlay sees only the image, a changed text has to be rendered again
 * before it shows. authorKey stands apart from this path and only classifies a key.
 */
#include "live/author_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/emulated_pc.h"

namespace marquee {

namespace {

// The usages of the letters run alphabetically from hid::a, so 'p' gives 4 + 15 = 19. The results
// serve as case labels, hence constexpr.
constexpr int letter(char c) { return hid::a + (c - 'a'); }

constexpr double kPsPerSecond = 1e12;
constexpr std::uint16_t kNothingRead = 0xFFFF;

// Cuts text beyond 32 characters and terminates the line either way.
void put(std::array<char, kOverlayColumns + 1>& line, const char* text) {
    std::snprintf(line.data(), line.size(), "%s", text);
}

}  // namespace

AuthorKey authorKey(int hidUsage, const KeyModifiers& mods) {
    if (!mods.ctrl || !mods.shift || mods.alt) {
        return AuthorKey::none;
    }
    switch (hidUsage) {
        case letter('p'): return AuthorKey::pause;
        case letter('s'): return AuthorKey::step;
        case letter('r'): return AuthorKey::restart;
        case letter('o'): return AuthorKey::overlay;
        default: return AuthorKey::none;
    }
}

void formatOverlay(const OverlayState& state, const ScriptSource* source, OverlayText& out) {
    std::snprintf(out.lines[0].data(), out.lines[0].size(), "frame %llu  %.2f s%s",
                  static_cast<unsigned long long>(state.frame),
                  static_cast<double>(state.timePs) / kPsPerSecond, state.paused ? "  paused" : "");
    auto& line = out.lines[1];
    const std::uint16_t pos = state.textPos;
    if (pos == kNothingRead) {
        put(line, "script: not read yet");
    } else if (source && pos < source->places.size()) {
        const ScriptSource::Place& p = source->places[pos];
        // The file's own name, cut at the front when the line would not hold it.
        const std::string& file = source->file;
        const std::size_t slash = file.find_last_of("/\\");
        const char* name = file.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        // Two ten-digit numbers, two colons and the terminator need 23 bytes.
        char where[24];
        std::snprintf(where, sizeof where, ":%u:%u", p.line, p.column);
        constexpr std::string_view kLabel = "script ";
        const std::size_t whereLength = std::strlen(where);
        // With ":3:17" behind it the name gets 32 - 7 - 5 = 20 columns. The longest position, 22
        // characters, still leaves 3, so room - 2 below cannot wrap.
        const std::size_t room = kOverlayColumns - kLabel.size() - whereLength;
        const std::size_t length = std::strlen(name);
        std::string_view shown(name, length);
        bool cut = false;
        if (length > room) {
            // Two columns go to the dots: with room for 20, a 26-character name keeps its last 18.
            shown = shown.substr(length - (room - 2));
            cut = true;
        }
        char* at = line.data();
        std::memcpy(at, kLabel.data(), kLabel.size());
        at += kLabel.size();
        if (cut) {
            *at++ = '.';
            *at++ = '.';
        }
        std::memcpy(at, shown.data(), shown.size());
        at += shown.size();
        // The extra byte is the terminator; the pieces copied before it bring none.
        std::memcpy(at, where, whereLength + 1);
    } else {
        // Taken without a source, or when the position lies past its places. Counted from 1:
        // position 0 prints as byte 1.
        std::snprintf(line.data(), line.size(), "script byte %u", static_cast<unsigned>(pos) + 1);
    }
}

void renderOverlay(const OverlayText& text, OverlayImage& out) {
    out.rgb.fill(0);
    const auto font = romFont(8);
    for (int l = 0; l < kOverlayLines; ++l) {
        const auto& line = text.lines[static_cast<std::size_t>(l)];
        for (int c = 0; c < kOverlayColumns && line[static_cast<std::size_t>(c)] != 0; ++c) {
            const auto ch = static_cast<std::uint8_t>(line[static_cast<std::size_t>(c)]);
            for (int r = 0; r < 8; ++r) {
                // A glyph is eight bytes, one a row, its leftmost pixel in the highest bit.
                const std::uint8_t bits = font[static_cast<std::size_t>(ch) * 8 + r];
                const int y = OverlayImage::kMargin + l * OverlayImage::kLineHeight + r;
                for (int b = 0; b < 8; ++b) {
                    if ((bits >> (7 - b)) & 1) {
                        const int x = OverlayImage::kMargin + c * 8 + b;
                        const auto at = (static_cast<std::size_t>(y) * OverlayImage::kWidth +
                                         static_cast<std::size_t>(x)) *
                                        3;
                        out.rgb[at] = out.rgb[at + 1] = out.rgb[at + 2] = 0xFF;
                    }
                }
            }
        }
    }
}

// Whole steps of 300 rows, at least 1: 200 gives 1, 720 gives 2.
int overlayScale(int pictureHeight) { return std::max(1, pictureHeight / 300); }

OverlayRows drawOverlay(const OverlayImage& image, int scale, int x, int y, std::uint32_t* pixels,
                        int pitch, int width, int height) {
    OverlayRows rows;
    // Nothing to draw leaves rows at 0, 0, an empty range.
    if (scale < 1 || x >= width || y >= height) {
        return rows;
    }
    const int w = std::min(OverlayImage::kWidth * scale, width - x);
    const int h = std::min(OverlayImage::kHeight * scale, height - y);
    for (int row = 0; row < h; ++row) {
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y + row) * pitch + x;
        // The division repeats source rows: at scale 2, rows 0 and 1 both read image row 0.
        // Columns work the same way below.
        const std::uint8_t* src =
            image.rgb.data() + static_cast<std::size_t>(row / scale) * OverlayImage::kWidth * 3;
        for (int col = 0; col < w; ++col) {
            const std::uint8_t* p = src + static_cast<std::size_t>(col / scale) * 3;
            out[col] =
                0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    }
    rows.first = y;
    rows.end = y + std::max(0, h);
    return rows;
}

}  // namespace marquee
