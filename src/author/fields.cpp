#include "author/fields.h"

#include <array>

#include "show/show_image.h"

namespace marquee {
namespace {

using T = FieldType;
using K = FieldKind;

#define F(name, count, type, kind, array) \
    FieldInfo { #name, offsetof(ShowImage, name), count, type, kind, array }

constexpr std::array kFields = {
    F(unused0000, 10, T::u8, K::unused, true),
    F(scrollBand, kBandRows * kBandStride, T::u8, K::buffer, true),
    F(glyphColumn, kBandRows * kGlyphColumnWidth, T::u8, K::buffer, true),
    F(strip, 11152, T::u8, K::buffer, true),
    F(semitoneRatio, 12, T::u16, K::table, true),
    F(octaveBase, 9, T::u16, K::table, true),
    F(articulationTenths, 11, T::u16, K::table, true),
    F(gradientPatternRef, 9, T::u16, K::table, true),
    F(gradientPatterns, 9 * 256, T::u8, K::table, true),
    F(fontPlaneOpen, 10, T::u8, K::table, true),
    F(fontPlaneClose, 10, T::u8, K::table, true),
    F(unused61A0, 2, T::u8, K::unused, true),
    F(textEffect, 1, T::s8, K::setting, false),
    F(openTransition, 1, T::s8, K::setting, false),
    F(closeTransition, 1, T::s8, K::setting, false),
    F(unused61A5, 1, T::u8, K::unused, false),
    F(cycleFirst, 16, T::u8, K::setting, true),
    F(cycleLast, 16, T::u8, K::setting, true),
    F(cycleDelay, 16, T::s8, K::setting, true),
    F(cycleMode, 16, T::u8, K::setting, true),
    F(cycleCount, 16, T::u8, K::state, true),
    F(rgbScratch, 3, T::u8, K::buffer, true),
    F(paletteWork, 768, T::u8, K::buffer, true),
    F(savedTimerVector, 2, T::u16, K::state, true),
    F(musicOn, 1, T::u8, K::setting, false),
    F(noteSemitone, 1, T::u8, K::state, false),
    F(noteArticulation, 1, T::u8, K::state, false),
    F(noteOctave, 1, T::u8, K::state, false),
    F(noteTicks, 1, T::u16, K::state, false),
    F(noteOffTick, 1, T::u16, K::state, false),
    F(noteEndTick, 1, T::u16, K::state, false),
    F(tickCount, 1, T::u16, K::state, false),
    F(tunePos, 1, T::u16, K::state, false),
    F(tuneLength, 1, T::u16, K::state, false),
    F(tuneHeader, 36, T::u8, K::content, true),
    F(tuneEvents, kTuneCapacity * 4, T::u8, K::content, true),
    F(bandY, 1, T::u16, K::setting, false),
    F(bandTop, 1, T::u16, K::setting, false),
    F(bandBottom, 1, T::u16, K::setting, false),
    F(bandLeft, 1, T::u16, K::setting, false),
    F(bandRight, 1, T::u16, K::setting, false),
    F(bounceMode, 1, T::u8, K::setting, false),
    F(colourMap, 256, T::u8, K::setting, true),
    F(scrollSpeed, 1, T::u16, K::setting, false),
    F(scrollWords, 1, T::u16, K::state, false),
    F(scrollPhase, 1, T::s16, K::state, false),
    F(glyphTop, 1, T::u16, K::state, false),
    F(fontNumber, 1, T::u8, K::setting, false),
    F(fontData, 2, T::u16, K::state, true),
    F(doubleHeight, 1, T::u8, K::setting, false),
    F(fontHeight, 1, T::u16, K::state, false),
    F(maskColours, 8, T::u16, K::setting, true),
    F(textPos, 1, T::u16, K::state, false),
    F(scriptText, kScriptBytes, T::u8, K::content, true),
    F(numberBuffer, 5, T::u8, K::buffer, true),
    F(fontHeights, 8, T::u16, K::table, true),
    F(fontRomSelect, 8, T::u16, K::table, true),
    F(scrollWordsTable, 5, T::u16, K::table, true),
    F(gradientColours, 9, T::u8, K::table, true),
    F(customFonts, kCustomFontSlots * kCustomFontSlotBytes, T::u8, K::content, true),
    F(picturePalette, 768, T::u8, K::content, true),
    F(picturePixels, kScreenWidth * kScreenHeight, T::u8, K::content, true),
};
#undef F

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

long FieldInfo::minValue() const {
    switch (type) {
        case T::s8: return -128;
        case T::s16: return -32768;
        default: return 0;
    }
}

long FieldInfo::maxValue() const {
    switch (type) {
        case T::u8: return 255;
        case T::s8: return 127;
        case T::u16: return 65535;
        default: return 32767;
    }
}

std::span<const FieldInfo> showFields() { return kFields; }

const FieldInfo* findField(std::string_view name) {
    for (const auto& f : kFields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

long readField(const std::uint8_t* image, const FieldInfo& f, std::size_t i) {
    const std::uint8_t* p = image + f.offset + i * f.elementBytes();
    switch (f.type) {
        case T::u8: return p[0];
        case T::s8: return static_cast<std::int8_t>(p[0]);
        case T::u16: return p[0] | (p[1] << 8);
        default: return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
}

void writeField(std::uint8_t* image, const FieldInfo& f, std::size_t i, long value) {
    std::uint8_t* p = image + f.offset + i * f.elementBytes();
    const auto v = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    if (f.elementBytes() == 2) {
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace marquee
