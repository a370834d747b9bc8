/*
 * Fills a show image with its starting values and packs or unpacks its tune events. initShowImage
 * zeroes the whole block and then sets only what differs from zero, so a field it does not mention
 * starts at 0. The gradient patterns are computed from formulas and written through the image's
 * own reference table.
 */
#include "layout/show_image.h"

#include <algorithm>
#include <cstring>

namespace marquee {

namespace {

// Writes the values one after another with no check of the table's size, so the list must not be
// longer than the table.
void setTable(Le16* table, std::initializer_list<std::uint16_t> values) {
    for (auto v : values) {
        (table++)->set(v);
    }
}

// The colour-list index of gradient pattern p at row r (0-31), column k (0-7).
std::uint8_t gradientIndex(unsigned p, unsigned r, unsigned k) {
    // Patterns 0 and 1 run along the rows, 2 and 3 along the columns, and 4 to 7 along the
    // diagonals, where the index reaches 38: pattern 4 at row 31, column 7. The default mirrors
    // both axes around the middle: rows 15 and 16 with columns 3 and 4 give 0, and the corners
    // give 15 + 3 = 18.
    switch (p) {
        case 0: return static_cast<std::uint8_t>(31 - r);
        case 1: return static_cast<std::uint8_t>(r);
        case 2: return static_cast<std::uint8_t>(k);
        case 3: return static_cast<std::uint8_t>(7 - k);
        case 4: return static_cast<std::uint8_t>(r + k);
        case 5: return static_cast<std::uint8_t>(r + 7 - k);
        case 6: return static_cast<std::uint8_t>(31 - r + k);
        case 7: return static_cast<std::uint8_t>(38 - r - k);
        default: {
            const unsigned d = r <= 15 ? 15 - r : r - 16;
            const unsigned e = k <= 3 ? 3 - k : k - 4;
            return static_cast<std::uint8_t>(d + e);
        }
    }
}

}  // namespace

TuneEvent tuneEventAt(const ShowImage& image, std::size_t index) {
    // Events are four bytes each. The index is not checked and must stay below kTuneCapacity.
    const std::uint8_t* e = image.tuneEvents + index * 4;
    return TuneEvent{e[0], static_cast<std::uint8_t>(e[1] >> 4),
                     static_cast<std::uint8_t>(e[1] & 0x0F),
                     static_cast<std::uint16_t>(e[2] | (e[3] << 8))};
}

void setTuneEvent(ShowImage& image, std::size_t index, const TuneEvent& event) {
    std::uint8_t* e = image.tuneEvents + index * 4;
    e[0] = event.octave;
    // Pitch 9 with articulation 2 is stored as 0x92. Both must fit in four bits, as higher bits
    // are cut off.
    e[1] = static_cast<std::uint8_t>((event.pitch << 4) | (event.articulation & 0x0F));
    e[2] = static_cast<std::uint8_t>(event.duration & 0xFF);
    e[3] = static_cast<std::uint8_t>(event.duration >> 8);
}

void initShowImage(ShowImage& image) {
    // Clears everything first; done later, it would wipe the tables set below.
    std::memset(&image, 0, sizeof image);

    setTable(image.semitoneRatio,
             {10000, 10594, 11224, 11892, 12599, 13348, 14142, 14983, 15874, 16817, 17817, 18877});
    setTable(image.octaveBase, {33, 65, 131, 262, 523, 1047, 2093, 4186, 8372});
    setTable(image.articulationTenths, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    // The blocks lie in the order 1, 0, 3, 2, 4, 5, 6, 7, 8.
    setTable(image.gradientPatternRef,
             {0x598C, 0x588C, 0x5B8C, 0x5A8C, 0x5C8C, 0x5D8C, 0x5E8C, 0x5F8C, 0x608C});
    for (unsigned p = 0; p < 9; ++p) {
        // The address comes from the reference table, which must therefore be set already. Pattern
        // 0 refers to 0x598C and so fills the second block, 256 bytes past the start of
        // gradientPatterns.
        std::uint8_t* block = image.bytes() + image.gradientPatternRef[p].get();
        for (unsigned r = 0; r < 32; ++r) {
            for (unsigned k = 0; k < 8; ++k) {
                block[r * 8 + k] = gradientIndex(p, r, k);
            }
        }
    }
    constexpr std::uint8_t open[10] = {2, 0x04, 4, 0x07, 5, 0x00, 6, 0x04, 4, 0x02};
    constexpr std::uint8_t close[10] = {2, 0x03, 4, 0x03, 5, 0x10, 6, 0x0E, 4, 0x00};
    std::memcpy(image.fontPlaneOpen, open, 10);
    std::memcpy(image.fontPlaneClose, close, 10);
    image.unused61A0[0] = 0x57;
    image.unused61A0[1] = 0x58;
    image.textEffect = 0;
    // 9 is the highest transition allowed for opening; closing may also use 10, the last one.
    image.openTransition = 9;
    image.closeTransition = 10;
    image.unused61A5 = 1;
    // Channel 0 is skipped and keeps its zeros in these three fields, while the mode below is set
    // for all 16 channels.
    for (std::size_t c = 1; c < kCycleChannels; ++c) {
        image.cycleFirst[c] = 21;
        image.cycleLast[c] = 21;
        image.cycleDelay[c] = 21;
    }
    std::fill(std::begin(image.cycleMode), std::end(image.cycleMode), std::uint8_t{2});
    // As a signed number this is -1, and adding one wraps it to 0.
    image.tunePos.set(0xFFFF);
    image.bandY.set(80);
    image.bandTop.set(0);
    // With its top at row 165 the 34-row band ends on row 198, still on the screen.
    image.bandBottom.set(165);
    image.bandLeft.set(0);
    image.bandRight.set(319);
    image.bounceMode = 4;
    std::fill(std::begin(image.colourMap), std::end(image.colourMap), std::uint8_t{0x20});
    image.scrollSpeed.set(4);
    image.scrollPhase.set(8);
    image.fontNumber = 3;
    for (auto& m : image.maskColours) {
        m.set(0x0115);
    }
    image.textPos.set(0xFFFF);
    // Fonts 3 to 7 start at 16 rows, the most a custom slot holds: 4096 bytes for 256 characters.
    setTable(image.fontHeights, {8, 14, 16, 16, 16, 16, 16, 16});
    setTable(image.fontRomSelect, {3, 2, 6, 0, 6, 6, 6, 6});
    setTable(image.scrollWordsTable, {0, 163, 162, 0, 160});
    constexpr std::uint8_t colours[9] = {32, 32, 8, 8, 38, 38, 38, 38, 18};
    std::memcpy(image.gradientColours, colours, 9);
}

}  // namespace marquee
