// The show image: one fixed-layout block holding every setting, table, buffer and piece of
// run-time state of a show. The show's logic runs on it in place; nothing is copied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marquee {

// A 16-bit number stored low byte first, whatever the host's byte order.
struct Le16 {
    std::uint8_t lo;
    std::uint8_t hi;

    constexpr std::uint16_t get() const { return static_cast<std::uint16_t>(lo | (hi << 8)); }
    constexpr std::int16_t getSigned() const { return static_cast<std::int16_t>(get()); }
    constexpr void set(std::uint16_t v) {
        lo = static_cast<std::uint8_t>(v & 0xFF);
        hi = static_cast<std::uint8_t>(v >> 8);
    }
    constexpr void setSigned(std::int16_t v) { set(static_cast<std::uint16_t>(v)); }
};
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);

inline constexpr std::size_t kBandRows = 34;
inline constexpr std::size_t kBandStride = 328;
inline constexpr std::size_t kGlyphColumnWidth = 8;
inline constexpr std::size_t kStripStride = 320;
inline constexpr std::size_t kScreenWidth = 320;
inline constexpr std::size_t kScreenHeight = 200;
inline constexpr std::size_t kScriptBytes = 7000;
inline constexpr std::size_t kTuneCapacity = 2491;
inline constexpr std::size_t kCustomFontSlots = 5;
inline constexpr std::size_t kCustomFontSlotBytes = 4096;
inline constexpr std::size_t kCycleChannels = 16;
inline constexpr std::size_t kShowImageBytes = 128474;

// Sizes of the tables, and the limits the data in them keeps.
inline constexpr std::size_t kFonts = 8;
inline constexpr std::size_t kFirstCustomFont = 3;  // fonts 3-7 may use slots 0-4
inline constexpr std::size_t kMaxCustomFontHeight = kCustomFontSlotBytes / 256;
inline constexpr std::size_t kColourMapRows = 32;  // also the rows a glyph may fill
inline constexpr std::size_t kGradientPatterns = 9;
inline constexpr std::size_t kGradientPatternBytes = 256;
inline constexpr std::size_t kPatternReach = 65536;  // a 16-bit reference reaches this far
inline constexpr std::size_t kOctaves = 9;
inline constexpr std::size_t kArticulations = 11;  // 0-10
inline constexpr std::uint16_t kTenthsOfANote =
    10;  // an articulation sounds this many of them at most
inline constexpr std::size_t kMaskColours = 8;
inline constexpr std::size_t kPaletteEntries = 256;
inline constexpr std::uint8_t kDacComponentMax = 63;  // the DAC's 6 bits
inline constexpr std::size_t kTextEffects = 4;
inline constexpr std::size_t kTransitions = 11;
inline constexpr std::size_t kLastOpenTransition =
    9;  // 10 runs show frames, before the font is set
// A tune event's duration is counted in 48ths of a tick and lasts less than 256 ticks.
inline constexpr std::uint16_t kDurationPerTick = 48;
inline constexpr std::uint16_t kDurationLimit = kDurationPerTick * 256;
// The band's 34 rows lie on the screen from row 0 down to this one; a moving band turns one
// row before its bottom limit, so that limit may lie one further.
inline constexpr std::size_t kLowestBandY = kScreenHeight - kBandRows;
inline constexpr std::size_t kLowestMovingBandBottom = kLowestBandY + 1;

// The real-mode segment at which the image lies. The image's own 16-bit references
// (`gradientPatternRef`, the offset of a custom slot in `fontData`) are offsets from here.
inline constexpr std::uint16_t kShowImageSegment = 0x1000;

struct ShowImage {
    std::uint8_t unused0000[10];
    std::uint8_t scrollBand[kBandRows * kBandStride];
    std::uint8_t glyphColumn[kBandRows * kGlyphColumnWidth];
    std::uint8_t strip[11152];
    Le16 semitoneRatio[12];
    Le16 octaveBase[kOctaves];
    Le16 articulationTenths[kArticulations];
    Le16 gradientPatternRef[kGradientPatterns];
    std::uint8_t gradientPatterns[kGradientPatterns * kGradientPatternBytes];
    std::uint8_t fontPlaneOpen[10];
    std::uint8_t fontPlaneClose[10];
    std::uint8_t unused61A0[2];
    std::int8_t textEffect;
    std::int8_t openTransition;
    std::int8_t closeTransition;
    std::uint8_t unused61A5;
    std::uint8_t cycleFirst[kCycleChannels];
    std::uint8_t cycleLast[kCycleChannels];
    std::int8_t cycleDelay[kCycleChannels];
    std::uint8_t cycleMode[kCycleChannels];
    std::uint8_t cycleCount[kCycleChannels];
    std::uint8_t rgbScratch[3];
    std::uint8_t paletteWork[kPaletteEntries * 3];
    Le16 savedTimerVector[2];  // segment, then offset
    std::uint8_t musicOn;
    std::uint8_t noteSemitone;
    std::uint8_t noteArticulation;
    std::uint8_t noteOctave;
    Le16 noteTicks;
    Le16 noteOffTick;
    Le16 noteEndTick;
    Le16 tickCount;
    Le16 tunePos;
    Le16 tuneLength;
    std::uint8_t tuneHeader[36];
    std::uint8_t tuneEvents[kTuneCapacity * 4];
    Le16 bandY;
    Le16 bandTop;
    Le16 bandBottom;
    Le16 bandLeft;
    Le16 bandRight;
    std::uint8_t bounceMode;
    std::uint8_t colourMap[kColourMapRows * kGlyphColumnWidth];
    Le16 scrollSpeed;
    Le16 scrollWords;
    Le16 scrollPhase;  // signed
    Le16 glyphTop;
    std::uint8_t fontNumber;
    Le16 fontData[2];  // offset, then segment
    std::uint8_t doubleHeight;
    Le16 fontHeight;
    Le16 maskColours[kMaskColours];
    Le16 textPos;
    std::uint8_t scriptText[kScriptBytes];
    std::uint8_t numberBuffer[5];
    Le16 fontHeights[kFonts];
    Le16 fontRomSelect[kFonts];
    Le16 scrollWordsTable[5];
    std::uint8_t gradientColours[kGradientPatterns];
    std::uint8_t customFonts[kCustomFontSlots * kCustomFontSlotBytes];
    std::uint8_t picturePalette[kPaletteEntries * 3];
    std::uint8_t picturePixels[kScreenWidth * kScreenHeight];

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
    std::span<std::uint8_t, kShowImageBytes> raw() {
        return std::span<std::uint8_t, kShowImageBytes>(bytes(), kShowImageBytes);
    }
    std::span<const std::uint8_t, kShowImageBytes> raw() const {
        return std::span<const std::uint8_t, kShowImageBytes>(bytes(), kShowImageBytes);
    }

    // The 16-bit event count the tune header carries at +20.
    std::uint16_t tuneHeaderCount() const {
        return static_cast<std::uint16_t>(tuneHeader[20] | (tuneHeader[21] << 8));
    }
    void setTuneHeaderCount(std::uint16_t n) {
        tuneHeader[20] = static_cast<std::uint8_t>(n & 0xFF);
        tuneHeader[21] = static_cast<std::uint8_t>(n >> 8);
    }
};

#define MARQUEE_AT(field, offset) static_assert(offsetof(ShowImage, field) == (offset), #field)
MARQUEE_AT(scrollBand, 0x000A);
MARQUEE_AT(glyphColumn, 0x2B9A);
MARQUEE_AT(strip, 0x2CAA);
MARQUEE_AT(semitoneRatio, 0x583A);
MARQUEE_AT(octaveBase, 0x5852);
MARQUEE_AT(articulationTenths, 0x5864);
MARQUEE_AT(gradientPatternRef, 0x587A);
MARQUEE_AT(gradientPatterns, 0x588C);
MARQUEE_AT(fontPlaneOpen, 0x618C);
MARQUEE_AT(fontPlaneClose, 0x6196);
MARQUEE_AT(unused61A0, 0x61A0);
MARQUEE_AT(textEffect, 0x61A2);
MARQUEE_AT(openTransition, 0x61A3);
MARQUEE_AT(closeTransition, 0x61A4);
MARQUEE_AT(unused61A5, 0x61A5);
MARQUEE_AT(cycleFirst, 0x61A6);
MARQUEE_AT(cycleLast, 0x61B6);
MARQUEE_AT(cycleDelay, 0x61C6);
MARQUEE_AT(cycleMode, 0x61D6);
MARQUEE_AT(cycleCount, 0x61E6);
MARQUEE_AT(rgbScratch, 0x61F6);
MARQUEE_AT(paletteWork, 0x61F9);
MARQUEE_AT(savedTimerVector, 0x64F9);
MARQUEE_AT(musicOn, 0x64FD);
MARQUEE_AT(noteSemitone, 0x64FE);
MARQUEE_AT(noteArticulation, 0x64FF);
MARQUEE_AT(noteOctave, 0x6500);
MARQUEE_AT(noteTicks, 0x6501);
MARQUEE_AT(noteOffTick, 0x6503);
MARQUEE_AT(noteEndTick, 0x6505);
MARQUEE_AT(tickCount, 0x6507);
MARQUEE_AT(tunePos, 0x6509);
MARQUEE_AT(tuneLength, 0x650B);
MARQUEE_AT(tuneHeader, 0x650D);
MARQUEE_AT(tuneEvents, 0x6531);
MARQUEE_AT(bandY, 0x8C1D);
MARQUEE_AT(bandTop, 0x8C1F);
MARQUEE_AT(bandBottom, 0x8C21);
MARQUEE_AT(bandLeft, 0x8C23);
MARQUEE_AT(bandRight, 0x8C25);
MARQUEE_AT(bounceMode, 0x8C27);
MARQUEE_AT(colourMap, 0x8C28);
MARQUEE_AT(scrollSpeed, 0x8D28);
MARQUEE_AT(scrollWords, 0x8D2A);
MARQUEE_AT(scrollPhase, 0x8D2C);
MARQUEE_AT(glyphTop, 0x8D2E);
MARQUEE_AT(fontNumber, 0x8D30);
MARQUEE_AT(fontData, 0x8D31);
MARQUEE_AT(doubleHeight, 0x8D35);
MARQUEE_AT(fontHeight, 0x8D36);
MARQUEE_AT(maskColours, 0x8D38);
MARQUEE_AT(textPos, 0x8D48);
MARQUEE_AT(scriptText, 0x8D4A);
MARQUEE_AT(numberBuffer, 0xA8A2);
MARQUEE_AT(fontHeights, 0xA8A7);
MARQUEE_AT(fontRomSelect, 0xA8B7);
MARQUEE_AT(scrollWordsTable, 0xA8C7);
MARQUEE_AT(gradientColours, 0xA8D1);
MARQUEE_AT(customFonts, 0xA8DA);
MARQUEE_AT(picturePalette, 0xF8DA);
MARQUEE_AT(picturePixels, 0xFBDA);
#undef MARQUEE_AT
static_assert(sizeof(ShowImage) == kShowImageBytes);
static_assert(alignof(ShowImage) == 1);

// One tune event as stored: octave, pitch (high nibble) and articulation (low nibble), duration.
struct TuneEvent {
    std::uint8_t octave;
    std::uint8_t pitch;
    std::uint8_t articulation;
    std::uint16_t duration;
};
TuneEvent tuneEventAt(const ShowImage& image, std::size_t index);
void setTuneEvent(ShowImage& image, std::size_t index, const TuneEvent& event);

// Fills every table, setting and state field with its stored value, the buffers with zero and
// the content with nothing (no script, empty fonts, a black picture).
void initShowImage(ShowImage& image);

}  // namespace marquee
