/*
 * Describes each member of ShowImage in one constant table and reads or writes single elements of
 * a raw image through it. The table rows take offset, size and array shape from the struct, while
 * type, kind, limits and meaning are written by hand. A compile-time check ties the rows to the
 * layout, so a member added or moved without its row stops the build. Callers get a row from
 * showFields or findField and pass it to readField or writeField with the start of the image.
 */
#include "author/fields.h"

#include <array>
#include <type_traits>

#include "layout/show_image.h"

namespace marquee {
namespace {

using T = FieldType;
using K = FieldKind;

// The table divides a member's size by this to get its count, and FieldInfo::bytes() multiplies
// the count by elementBytes(), so the two functions must agree on every type. The eight 16-bit
// entries of fontHeights take 16 bytes, and 16 / 2 gives a count of 8.
constexpr std::size_t elementBytesOf(FieldType type) {
    return type == FieldType::u16 || type == FieldType::s16 ? 2 : 1;
}

// Count and shape come from the member itself, so the table cannot disagree with the layout.
// R gives the field a valid range of its own; F takes the type's. The meaning is what the
// reference (`marquee help fields`) says of the field.
#define R(name, type, kind, lo, hi, meaning)                                                    \
    FieldInfo {                                                                                 \
#name, offsetof(ShowImage, name), sizeof(ShowImage::name) / elementBytesOf(type), type, \
            kind, std::is_array_v < decltype(ShowImage::name)>, static_cast < long>(lo),        \
            static_cast < long>(hi), meaning                                                    \
    }
// With the type's own limits as its range, hasRange() is false and checkRanges skips the field.
// Use F also where validity depends on other fields, as for bandRight, or is a set of values, as
// for scrollSpeed; checks of their own in check.cpp cover those.
#define F(name, type, kind, meaning) \
    R(name, type, kind, typeMinValue(type), typeMaxValue(type), meaning)

// Rows must stand in the order of the members in ShowImage, and unused bytes need rows too, or
// fieldsCoverImage fails. The name is the member's own, so renaming a member also changes the name
// findField looks for. Choose the element type with care: the coverage test counts bytes, and
// eight u16 elements fill the same 16 bytes as sixteen u8 ones. Limits given to R apply to every
// element of an array.
constexpr std::array kFields = {
    F(unused0000, T::u8, K::unused, "not read by the show"),
    F(scrollBand, T::u8, K::buffer,
      "the scrolling text as it moves: 34 rows of 320 visible and 8 intake columns (work area)"),
    F(glyphColumn, T::u8, K::buffer,
      "one character as drawn, 34 rows of 8 colour indices (work area)"),
    F(strip, T::u8, K::buffer,
      "the picture rows under the band with the text laid over them (work area); before the show, "
      "the font effects keep the text screen's character generator here"),
    F(semitoneRatio, T::u16, K::table, "frequency of each semitone against C, times 10000"),
    F(octaveBase, T::u16, K::table, "frequency in Hz of C in octaves 0-8"),
    R(articulationTenths, T::u16, K::table, 0, kTenthsOfANote,
      "tenths of a note's length it sounds for, by articulation 0-10"),
    R(gradientPatternRef, T::u16, K::table, 0, kPatternReach - kGradientPatternBytes,
      "where gradient patterns 0-8 lie: each one's offset in the image"),
    F(gradientPatterns, T::u8, K::table,
      "the nine gradient patterns, each 32 rows of 8 colour-list indices"),
    F(fontPlaneOpen, T::u8, K::table,
      "VGA register list (index, value pairs) that opens the text screen's font plane"),
    F(fontPlaneClose, T::u8, K::table,
      "VGA register list that gives the text screen its addressing back"),
    F(unused61A0, T::u8, K::unused, "not read by the show"),
    R(textEffect, T::s8, K::setting, 0, kTextEffects - 1,
      "what happens to the DOS screen first: 0 nothing, 1 it fades to black, 2 its characters "
      "slide right, 3 left"),
    R(openTransition, T::s8, K::setting, 0, kLastOpenTransition,
      "how the picture comes: 0 at once, 1 wipe up, 2 down, 3 left, 4 right, 5 rows close in, 6 "
      "rows open out, 7 columns close in, 8 columns open out, 9 fade in"),
    R(closeTransition, T::s8, K::setting, 0, kTransitions - 1,
      "how the show goes: as openTransition in colour 0, or 10 the whole show fades out while the "
      "text scrolls on"),
    F(unused61A5, T::u8, K::unused, "not read by the show"),
    F(cycleFirst, T::u8, K::setting, "first palette entry of each of the 16 cycle channels"),
    F(cycleLast, T::u8, K::setting,
      "last palette entry of each channel; below the first, the range wraps past 255"),
    F(cycleDelay, T::s8, K::setting,
      "frames between two steps of each channel, 1-127 (0 and below: every frame)"),
    F(cycleMode, T::u8, K::setting, "each channel's direction: 1 down, 2 off, any other value up"),
    F(cycleCount, T::u8, K::state, "frames each channel has counted since its last step"),
    F(rgbScratch, T::u8, K::buffer, "one palette entry in passing (work area)"),
    F(paletteWork, T::u8, K::buffer,
      "the palette read back by the fades; its first entries are the colour list of the gradient "
      "commands (work area)"),
    F(savedTimerVector, T::u16, K::state,
      "the timer-tick handler installed before the show: segment, offset"),
    F(musicOn, T::u8, K::setting, "the tune plays (0: it does not)"),
    F(noteSemitone, T::u8, K::state, "semitone of the tune event playing"),
    F(noteArticulation, T::u8, K::state, "articulation of the tune event playing"),
    F(noteOctave, T::u8, K::state, "octave of the tune event playing"),
    F(noteTicks, T::u16, K::state, "length in timer ticks of the event playing"),
    F(noteOffTick, T::u16, K::state, "tick of the event playing at which the speaker falls silent"),
    F(noteEndTick, T::u16, K::state, "tick of the event playing at which the next one starts"),
    F(tickCount, T::u16, K::state, "ticks since the event playing started"),
    F(tunePos, T::u16, K::state, "index of the event playing; 65535 before the first"),
    F(tuneLength, T::u16, K::state, "number of events, taken from tuneHeader when the show starts"),
    F(tuneHeader, T::u8, K::content,
      "36 bytes, of which the 16-bit number at byte 20 is the tune's event count"),
    F(tuneEvents, T::u8, K::content,
      "the tune: 2491 events of 4 bytes (octave; pitch and articulation; duration in 48ths of a "
      "tick)"),
    R(bandY, T::u16, K::setting, 0, kLowestBandY, "screen row of the band's top row"),
    R(bandTop, T::u16, K::setting, 0, kScreenHeight - 1,
      "upper bounce limit: a moving band turns one row below it"),
    F(bandBottom, T::u16, K::setting,
      "lower bounce limit: a moving band turns one row above it (at most 167)"),
    F(bandLeft, T::u16, K::setting, "first screen column the text is drawn in"),
    F(bandRight, T::u16, K::setting,
      "the column after the last one the text is drawn in (at most 320)"),
    F(bounceMode, T::u8, K::setting, "the band's motion: 0 down, 4 fixed, any other value up"),
    F(colourMap, T::u8, K::setting, "colour of each pixel of the glyph cell, 32 rows of 8"),
    F(scrollSpeed, T::u16, K::setting, "pixels the text moves a frame: 2, 4 or 8"),
    F(scrollWords, T::u16, K::state,
      "words moved per band row a frame (from scrollSpeed, by the font set-up)"),
    F(scrollPhase, T::s16, K::state,
      "pixels moved since the last character came in; 8 makes the first frame take one"),
    F(glyphTop, T::u16, K::state,
      "blank rows above the glyph in the cell (set by the font set-up and [Tv])"),
    R(fontNumber, T::u8, K::setting, 0, kFonts - 1,
      "the font the text starts in: 0 ROM 8x8, 1 ROM 8x14, 2 ROM 8x16, 3-7 by fontRomSelect"),
    F(fontData, T::u16, K::state,
      "where the current font's glyphs lie: offset, segment (set by the font set-up)"),
    F(doubleHeight, T::u8, K::setting, "glyphs are drawn at double height (0: they are not)"),
    F(fontHeight, T::u16, K::state,
      "rows the current font's glyphs fill, doubled at double height (set by the font set-up)"),
    F(maskColours, T::u16, K::setting,
      "eight picture colours the text passes behind; 256 or more matches none"),
    F(textPos, T::u16, K::state,
      "index in scriptText of the last byte read; 65535 before the first"),
    F(scriptText, T::u8, K::content,
      "the script, in code page 437, with its end marker [END]; past the marker, a record of "
      "the author's line breaks"),
    F(numberBuffer, T::u8, K::buffer, "the characters of one number of a command (work area)"),
    F(fontHeights, T::u16, K::table, "glyph height of each font number 0-7"),
    F(fontRomSelect, T::u16, K::table,
      "the adapter font each font number uses: 3 the 8x8, 2 the 8x14, 6 the 8x16, 0 the show's own "
      "in slot (number - 3)"),
    F(scrollWordsTable, T::u16, K::table,
      "scrollWords for each scroll speed, at byte offset scrollSpeed"),
    F(gradientColours, T::u8, K::table, "how many colours each gradient pattern takes"),
    F(customFonts, T::u8, K::content,
      "the show's own fonts: five slots of 4096 bytes for fonts 3-7, 256 glyphs each, a byte a "
      "row"),
    R(picturePalette, T::u8, K::content, 0, kDacComponentMax,
      "the picture's 256 colours: red, green, blue, 0-63 each"),
    F(picturePixels, T::u8, K::content, "the picture: 320 x 200 palette indices, top row first"),
};
#undef F
#undef R

// Walks the rows with a running offset: a row at 0 of 4 bytes means the next must start at 4. A
// gap, an overlap or a swapped pair makes an offset differ from the sum, and a missing last row or
// padding at the end makes the total differ from kShowImageBytes.
constexpr bool fieldsCoverImage() {
    std::size_t at = 0;
    for (const auto& f : kFields) {
        if (f.offset != at) {
            return false;
        }
        at += f.bytes();
    }
    return at == kShowImageBytes;
}
static_assert(fieldsCoverImage());

}  // namespace

// The span points at constant static data, so it and the rows stay valid for the whole run.
std::span<const FieldInfo> showFields() { return kFields; }

// The match is exact, case included. An unknown name gives null, which the caller must test before
// using the row.
const FieldInfo* findField(std::string_view name) {
    for (const auto& f : kFields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// Neither i nor the image size is checked: i must be below f.count and image must point at a full
// show image. The value is put together from bytes, low byte first, so the result depends neither
// on the host's byte order nor on alignment.
long readField(const std::uint8_t* image, const FieldInfo& f, std::size_t i) {
    const std::uint8_t* p = image + f.offset + i * f.elementBytes();
    switch (f.type) {
        case T::u8: return p[0];
        case T::s8: return static_cast<std::int8_t>(p[0]);
        case T::u16: return p[0] | (p[1] << 8);
        // Going through a signed 16-bit type brings the sign back: the bytes FFh FFh give -1 here,
        // but 65535 as u16.
        default: return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
}

// One path serves signed and unsigned types, because the conversion to 16 bits keeps the two's
// complement pattern: -1 becomes FFFFh, whose low byte FFh reads back as -1 from an s8. A value
// outside the type's range is cut without notice, so 256 written to a u8 stores 0.
void writeField(std::uint8_t* image, const FieldInfo& f, std::size_t i, long value) {
    std::uint8_t* p = image + f.offset + i * f.elementBytes();
    const auto v = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    // A one-byte element must leave p[1] alone, since that byte belongs to the next element or
    // field. For two bytes, 320 is stored as 40h, 01h.
    if (f.elementBytes() == 2) {
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace marquee
