#include "author/fields.h"

#include <array>
#include <type_traits>

#include "layout/show_image.h"

namespace marquee {
namespace {

using T = FieldType;
using K = FieldKind;

constexpr std::size_t elementBytesOf(FieldType type) {
    return type == FieldType::u16 || type == FieldType::s16 ? 2 : 1;
}

// Count and shape come from the member itself, so the table cannot disagree with the layout.
// R gives the field a valid range of its own; F takes the type's.
#define R(name, type, kind, lo, hi)                                                           \
    FieldInfo {                                                                               \
        #name, offsetof(ShowImage, name), sizeof(ShowImage::name) / elementBytesOf(type), type, \
            kind, std::is_array_v<decltype(ShowImage::name)>, static_cast<long>(lo),          \
            static_cast<long>(hi)                                                             \
    }
#define F(name, type, kind) R(name, type, kind, typeMinValue(type), typeMaxValue(type))

constexpr std::array kFields = {
    F(unused0000, T::u8, K::unused),
    F(scrollBand, T::u8, K::buffer),
    F(glyphColumn, T::u8, K::buffer),
    F(strip, T::u8, K::buffer),
    F(semitoneRatio, T::u16, K::table),
    F(octaveBase, T::u16, K::table),
    R(articulationTenths, T::u16, K::table, 0, kTenthsOfANote),
    R(gradientPatternRef, T::u16, K::table, 0, kPatternReach - kGradientPatternBytes),
    F(gradientPatterns, T::u8, K::table),
    F(fontPlaneOpen, T::u8, K::table),
    F(fontPlaneClose, T::u8, K::table),
    F(unused61A0, T::u8, K::unused),
    R(textEffect, T::s8, K::setting, 0, kTextEffects - 1),
    R(openTransition, T::s8, K::setting, 0, kLastOpenTransition),
    R(closeTransition, T::s8, K::setting, 0, kTransitions - 1),
    F(unused61A5, T::u8, K::unused),
    F(cycleFirst, T::u8, K::setting),
    F(cycleLast, T::u8, K::setting),
    F(cycleDelay, T::s8, K::setting),
    F(cycleMode, T::u8, K::setting),
    F(cycleCount, T::u8, K::state),
    F(rgbScratch, T::u8, K::buffer),
    F(paletteWork, T::u8, K::buffer),
    F(savedTimerVector, T::u16, K::state),
    F(musicOn, T::u8, K::setting),
    F(noteSemitone, T::u8, K::state),
    F(noteArticulation, T::u8, K::state),
    F(noteOctave, T::u8, K::state),
    F(noteTicks, T::u16, K::state),
    F(noteOffTick, T::u16, K::state),
    F(noteEndTick, T::u16, K::state),
    F(tickCount, T::u16, K::state),
    F(tunePos, T::u16, K::state),
    F(tuneLength, T::u16, K::state),
    F(tuneHeader, T::u8, K::content),
    F(tuneEvents, T::u8, K::content),
    R(bandY, T::u16, K::setting, 0, kLowestBandY),
    R(bandTop, T::u16, K::setting, 0, kScreenHeight - 1),
    F(bandBottom, T::u16, K::setting),
    F(bandLeft, T::u16, K::setting),
    F(bandRight, T::u16, K::setting),
    F(bounceMode, T::u8, K::setting),
    F(colourMap, T::u8, K::setting),
    F(scrollSpeed, T::u16, K::setting),
    F(scrollWords, T::u16, K::state),
    F(scrollPhase, T::s16, K::state),
    F(glyphTop, T::u16, K::state),
    R(fontNumber, T::u8, K::setting, 0, kFonts - 1),
    F(fontData, T::u16, K::state),
    F(doubleHeight, T::u8, K::setting),
    F(fontHeight, T::u16, K::state),
    F(maskColours, T::u16, K::setting),
    F(textPos, T::u16, K::state),
    F(scriptText, T::u8, K::content),
    F(numberBuffer, T::u8, K::buffer),
    F(fontHeights, T::u16, K::table),
    F(fontRomSelect, T::u16, K::table),
    F(scrollWordsTable, T::u16, K::table),
    F(gradientColours, T::u8, K::table),
    F(customFonts, T::u8, K::content),
    R(picturePalette, T::u8, K::content, 0, kDacComponentMax),
    F(picturePixels, T::u8, K::content),
};
#undef F
#undef R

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
