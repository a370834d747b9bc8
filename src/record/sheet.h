// A sheet of a show: one picture for an author who would rather look than read. The picture
// with its palette, every cycling channel's range with its direction and speed, each custom
// font slot as a sheet of its 256 glyphs, the colour map the text starts with and each one the
// script's colour commands make, the tune as a piano roll, and frames taken across the show's
// run (headless, in virtual time). Labels are drawn in the ROM's fonts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layout/show_image.h"
#include "live/author_keys.h"
#include "platform/emulated_pc.h"
#include "record/canvas.h"

namespace marquee {

struct SheetOptions {
    std::string title;                     // the show's name
    const ScriptSource* script = nullptr;  // where the script's bytes came from, if known
    // The run the frames are taken from: a key so that the N-th keyboard query of the frame
    // loop sees it, as `render --frames N` has it.
    std::uint64_t frames = 350;
    int stripFrames = 12;
    MachineSettings machine = defaultMachineSettings();
};

// Where each part of the sheet lies, and what it shows.
struct SheetLayout {
    static constexpr int kPictureScale = 2;
    static constexpr int kPaletteEntryWidth = 5;
    Rect picture;
    Rect palette;  // 256 entries side by side, kPaletteEntryWidth pixels each

    // One bar for each cycling channel the show starts with or its script sets.
    struct Cycle {
        int channel = 0;
        std::uint8_t first = 0;
        std::uint8_t last = 0;
        bool down = false;
        int delay = 1;      // passes between two steps, 1 and up
        std::string where;  // "at start" or the script's place
        std::string label;
        Rect bar;      // the first of up to two pieces (a range through entry 255 wraps)
        Rect wrapped;  // its second piece, or empty
        int labelX = 0;
        int labelY = 0;
    };
    std::vector<Cycle> cycles;

    struct FontSlot {
        int slot = 0;
        unsigned height = 16;    // rows a glyph
        std::vector<int> fonts;  // the font numbers that draw from the slot
        bool empty = false;      // every byte zero
        int gridX = 0;           // glyph c's top left: gridX + (c % 16) * cellW, ...
        int gridY = 0;
        int cellW = 0;
        int cellH = 0;
        std::string label;
        int labelX = 0;
        int labelY = 0;
    };
    std::array<FontSlot, kCustomFontSlots> fonts{};

    struct ColourMap {
        std::array<std::uint8_t, kColourMapRows * kGlyphColumnWidth> map{};
        std::vector<std::string> label;  // up to three lines
        int labelX = 0;
        int labelY = 0;
        Rect cells;  // 8 columns x 32 rows of kCellW x kCellH
        static constexpr int kCellW = 6;
        static constexpr int kCellH = 4;
    };
    std::vector<ColourMap> colourMaps;
    int colourMapsLeftOut = 0;

    struct Tune {
        std::size_t events = 0;
        std::uint64_t ticks = 0;  // one pass
        std::string label;
        int labelX = 0;
        int labelY = 0;
        Rect roll;       // empty without notes
        int lowest = 0;  // the semitone (octave x 12 + pitch - 1) of the roll's bottom row
        int highest = 0;
        int rowHeight = 0;
        double pixelsPerTick = 0.0;
    } tune;

    struct Frame {
        std::uint64_t refresh = 0;  // the refresh shown, from 1
        double seconds = 0.0;       // emulated time at its end
        Rect at;
    };
    std::vector<Frame> frames;
    static constexpr int kFrameW = 200;
    static constexpr int kFrameH = 150;
};

struct Sheet {
    bool ok = false;
    std::string error;
    SheetLayout layout;
    Canvas canvas{1, 1, {}};
};

Sheet makeSheet(const ShowImage& image, const SheetOptions& options);

// The thumbnail of a monitor picture (`rgb`, w x h) in the sheet's strip: area averaged to
// kFrameW x kFrameH, the 4:3 shape of the screen.
std::vector<std::uint8_t> sheetThumbnail(const std::uint8_t* rgb, int w, int h);

}  // namespace marquee
