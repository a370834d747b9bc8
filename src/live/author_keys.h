// What `run --watch` adds to a live player for the author at work: keys behind Ctrl+Shift
// (so that every plain key, and every other combination, still reaches the show) that pause,
// step and restart the show and toggle an overlay, and the overlay itself: a few lines of text
// in the ROM's 8x8 font that the host draws over its scaled picture. The overlay never enters
// the emulated framebuffer, so captures and screenshots stay the monitor's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "live/bios_keys.h"

namespace marquee {

enum class AuthorKey : std::uint8_t { none, pause, step, restart, overlay };

// The author's action for a key, or none. Ctrl+Shift with P (pause or resume), S (one step),
// R (restart) and O (the overlay); Alt must not be held.
AuthorKey authorKey(int hidUsage, const KeyModifiers& mods);

// One line, for the terminal and --help: which key does what.
inline constexpr const char* kAuthorKeysHelp =
    "Ctrl+Shift+P pause or resume, Ctrl+Shift+S one frame on, Ctrl+Shift+R restart, "
    "Ctrl+Shift+O overlay";

// Where each byte of a show's script came from, as the build that made the show saw it.
struct ScriptSource {
    std::string file;  // as the author names it; empty when unknown
    struct Place {
        unsigned line = 1;
        unsigned column = 1;
    };
    std::vector<Place> places;  // by byte of scriptText; may be empty
};

// What the overlay says, at the moment of the refresh it is drawn over.
struct OverlayState {
    std::uint64_t frame = 0;    // show frames presented so far
    std::int64_t timePs = 0;    // emulated time since the machine started
    std::uint16_t textPos = 0;  // the script byte last read (FFFFh: none yet)
    bool paused = false;
};

inline constexpr int kOverlayColumns = 32;
inline constexpr int kOverlayLines = 2;

struct OverlayText {
    std::array<std::array<char, kOverlayColumns + 1>, kOverlayLines> lines{};
    bool operator==(const OverlayText&) const = default;
};

// "frame 123   4.56 s  paused" and "script script.txt:3:17" (or the byte's number when the
// source is not known). Allocates nothing.
void formatOverlay(const OverlayState& state, const ScriptSource* source, OverlayText& out);

// The overlay as RGB pixels: white text on black, one pixel of margin around each 8x8 cell
// row. Always the same size, so a new text covers the old one exactly.
struct OverlayImage {
    static constexpr int kMargin = 2;
    static constexpr int kLineHeight = 10;
    static constexpr int kWidth = kOverlayColumns * 8 + 2 * kMargin;
    static constexpr int kHeight = kOverlayLines * kLineHeight + 2 * kMargin - 2;
    std::array<std::uint8_t, static_cast<std::size_t>(kWidth) * kHeight * 3> rgb{};
};

void renderOverlay(const OverlayText& text, OverlayImage& out);

// What a host is given to draw: the text (a host may show it as text of its own) and its
// pixels.
struct Overlay {
    OverlayText text;
    OverlayImage image;
};

// How many times a host enlarges the overlay over a picture `pictureHeight` pixels high, and
// how far from the picture's top left corner it draws it.
int overlayScale(int pictureHeight);
inline int overlayInset(int scale) { return 4 * scale; }

// Draws the overlay, enlarged `scale` times, into 0xAARRGGBB words at (x, y) of an area of
// `width` x `height` words `pitch` words apart; what falls outside the area is cut off.
// Returns the rows written: [first, end).
struct OverlayRows {
    int first = 0;
    int end = 0;
};
OverlayRows drawOverlay(const OverlayImage& image, int scale, int x, int y, std::uint32_t* pixels,
                        int pitch, int width, int height);

}  // namespace marquee
