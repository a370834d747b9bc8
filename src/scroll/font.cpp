#include "scroll/font.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

namespace marquee {

namespace {

constexpr std::size_t kCustomFontsOffset = offsetof(ShowImage, customFonts);
constexpr unsigned kCellRows = kColourMapRows;

FarPointer currentFont(const ShowImage& image) {
    return {image.fontData[0].get(), image.fontData[1].get()};
}

// The bytes a font pointer designates, up to the end of what holds them: a custom slot of the
// image, or the adapter's ROM. Nothing for a pointer into neither.
std::span<const std::uint8_t> fontSource(Show& show, FarPointer at) {
    if (at.segment != kShowImageSegment) {
        return show.platform.romBytes(at);
    }
    if (at.offset < kCustomFontsOffset ||
        at.offset >= kCustomFontsOffset + kCustomFontSlots * kCustomFontSlotBytes) {
        return {};
    }
    const std::size_t slotEnd =
        kCustomFontsOffset +
        ((at.offset - kCustomFontsOffset) / kCustomFontSlotBytes + 1) * kCustomFontSlotBytes;
    return {show.image.bytes() + at.offset, slotEnd - at.offset};
}

}  // namespace

void setupFont(Show& show) {
    ShowImage& image = show.image;
    // Departure: a stored font number above 7 would index past the font tables; it is font 7.
    const unsigned f = std::min<unsigned>(image.fontNumber, kFonts - 1);
    std::uint16_t height = image.fontHeights[f].get();
    const auto selector = static_cast<std::uint8_t>(image.fontRomSelect[f].get() & 0xFF);
    // Departure: fonts 0-2 have no custom slot (slot f - 3 would lie before the slots); such a
    // font keeps the null pointer and draws blank columns.
    FarPointer data{};
    if (selector != 0) {
        data = show.platform.romFontPointer(selector);
    } else if (f >= kFirstCustomFont) {
        data = {static_cast<std::uint16_t>(kCustomFontsOffset +
                                           (f - kFirstCustomFont) * kCustomFontSlotBytes),
                kShowImageSegment};
    }
    image.fontData[0].set(data.offset);
    image.fontData[1].set(data.segment);
    if (image.doubleHeight != 0) {
        height = static_cast<std::uint16_t>(height * 2);
    }
    image.fontHeight.set(height);
    // Centred in rows 1-32; an odd difference leaves the extra blank row below.
    // Departure: a glyph taller than the cell would give a wrapped offset; it starts at row 1
    // and is cut off at the cell's bottom.
    image.glyphTop.set(height <= kCellRows ? static_cast<std::uint16_t>((kCellRows - height) / 2)
                                           : std::uint16_t{0});
    // The table is looked up at byte offset scrollSpeed.
    // Departure: a speed beyond the table would read past it; (328 - speed) / 2 is what the
    // table holds for the speeds it knows.
    const std::uint16_t speed = image.scrollSpeed.get();
    const auto* table = reinterpret_cast<const std::uint8_t*>(image.scrollWordsTable);
    if (speed + 1u < sizeof image.scrollWordsTable) {
        image.scrollWords.set(static_cast<std::uint16_t>(table[speed] | (table[speed + 1] << 8)));
    } else {
        image.scrollWords.set(speed < kBandStride
                                  ? static_cast<std::uint16_t>((kBandStride - speed) / 2)
                                  : std::uint16_t{0});
    }
}

void buildColourMap(Show& show, unsigned pattern) {
    ShowImage& image = show.image;
    if (pattern >= kGradientPatterns) {
        return;
    }
    // A 16-bit reference plus 256 stays inside the image, which is longer than 64 KB.
    const std::uint8_t* indexes = image.bytes() + image.gradientPatternRef[pattern].get();
    for (std::size_t i = 0; i < sizeof image.colourMap; ++i) {
        image.colourMap[i] = image.paletteWork[indexes[i]];
    }
    show.platform.cpuWork(CpuWork::loopSteps, sizeof image.colourMap);
}

void renderGlyphColumn(Show& show, std::uint8_t c) {
    ShowImage& image = show.image;
    const bool doubled = image.doubleHeight != 0;
    const unsigned height = image.fontHeight.get();
    const unsigned h = doubled ? height / 2 : height;
    const unsigned top = image.glyphTop.get();

    const std::span<const std::uint8_t> source = fontSource(show, currentFont(image));
    // Departure: the font is its 256 glyphs. A byte past them (the row after character 255 in
    // double height with an odd glyphTop) or past the slot or ROM that holds the font reads
    // as a blank row.
    const std::size_t extent = std::min<std::size_t>(source.size(), std::size_t{256} * h);
    std::size_t index = std::size_t{c} * h;

    std::memset(image.glyphColumn, 0, sizeof image.glyphColumn);
    // Departure: rows below row 32 (glyphTop + fontHeight above 32) would read past the colour
    // map and write past the glyph column; the glyph is cut off at row 32, so row 33 stays
    // blank.
    const unsigned rows = top < kCellRows ? std::min(height, kCellRows - top) : 0;
    unsigned n = top;
    for (unsigned r = 0; r < rows; ++r) {
        const std::uint8_t bits = index < extent ? source[index] : std::uint8_t{0};
        std::uint8_t* row = image.glyphColumn + (top + 1 + r) * kGlyphColumnWidth;
        const std::uint8_t* colours = image.colourMap + (top + r) * kGlyphColumnWidth;
        for (unsigned k = 0; k < kGlyphColumnWidth; ++k) {
            row[k] = (bits & (0x80u >> k)) ? colours[k] : std::uint8_t{0};
        }
        ++n;
        // In double height each font byte serves the row pair that starts on an even n.
        if (!(doubled && (n & 1u))) {
            ++index;
        }
    }
    show.platform.cpuWork(CpuWork::pixelTests, rows * kGlyphColumnWidth);
}

}  // namespace marquee
