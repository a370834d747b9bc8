#include "scroll/script_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace marquee {

namespace {

constexpr std::uint16_t kNothingRead = 0xFFFF;
// Departure: a script without an end marker would be read on past its 7000 bytes. textPos
// parks here instead once the area's last byte has been read, and the reader treats that as
// the end marker: the command being read is dropped, a space is drawn, the text starts again.
constexpr std::uint16_t kPastScriptEnd = kScriptBytes;

bool scriptEnded(const ShowImage& image) {
    const std::uint16_t pos = image.textPos.get();
    return pos != kNothingRead && pos >= kPastScriptEnd;
}

// The byte the next read will return, without reading it; -1 past the script's end.
int peekScriptChar(const ShowImage& image) {
    const auto pos = static_cast<std::uint16_t>(image.textPos.get() + 1);
    return pos < kScriptBytes ? image.scriptText[pos] : -1;
}

// Where the next read will be, for the trace.
std::uint16_t nextPos(const ShowImage& image) {
    const auto pos = static_cast<std::uint16_t>(image.textPos.get() + 1);
    return std::min<std::uint16_t>(pos, kPastScriptEnd);
}

// The value of one character of a number, or -1 when it is no digit. Letters fold to upper
// case first, so they end the number, and the grave accent folds to '@' + 0 and counts as 9.
int digitValue(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch < 'A') {
        return -1;
    }
    const int v = (ch & 0xDF) - 0x37;
    return v < 10 ? v : -1;
}

std::uint16_t readNumberAt(ShowImage& image, std::uint16_t* terminator);

// Reads `count` more numbers into the token; false when the end of the script cut them off.
bool readNumbers(ShowImage& image, ScriptToken& t, std::size_t count, ScriptTrace* trace) {
    for (std::size_t k = 0; k < count; ++k) {
        ScriptTrace::Number place;
        place.start = nextPos(image);
        place.missing = peekScriptChar(image) == ']';
        place.end = place.start;
        const std::uint16_t v = readNumberAt(image, &place.end);
        if (t.count < t.n.size()) {
            t.n[t.count] = v;
            if (trace) {
                trace->numbers[t.count] = place;
            }
        }
        ++t.count;
    }
    return !scriptEnded(image);
}

ScriptToken drawn(std::uint8_t c, DrawnFrom from) {
    ScriptToken t;
    t.kind = ScriptTokenKind::drawn;
    t.c = c;
    t.from = from;
    return t;
}

ScriptToken ended(const ScriptCommand* cutOff = nullptr, bool marker = false) {
    ScriptToken t;
    t.kind = ScriptTokenKind::end;
    t.command = cutOff;
    t.marker = marker;
    return t;
}

}  // namespace

std::uint8_t nextScriptChar(ShowImage& image) {
    const auto pos = static_cast<std::uint16_t>(image.textPos.get() + 1);
    if (pos >= kScriptBytes) {
        // A "]" closes whatever number or command was being read.
        image.textPos.set(kPastScriptEnd);
        return ']';
    }
    image.textPos.set(pos);
    return image.scriptText[pos];
}

std::uint16_t readNumber(ShowImage& image) { return readNumberAt(image, nullptr); }

namespace {

// readNumber, telling where its terminator lay (kScriptBytes when the area's end cut it off).
std::uint16_t readNumberAt(ShowImage& image, std::uint16_t* terminator) {
    // Departure: a command with fewer numbers than it takes would read its missing numbers
    // out of the text after its "]". A number that would begin at the "]" is 0, and the "]"
    // still closes the command.
    if (peekScriptChar(image) == ']') {
        return 0;
    }
    std::uint16_t value = 0;
    bool inDigits = true;
    std::size_t stored = 0;
    auto take = [&](std::uint8_t ch) {
        // Departure: a number of more than four characters would run past the 5-byte buffer;
        // the buffer keeps its first five bytes, and the value counts every leading digit.
        if (stored < sizeof image.numberBuffer) {
            image.numberBuffer[stored++] = ch;
        }
        const int d = inDigits ? digitValue(ch) : -1;
        if (d < 0) {
            inDigits = false;
        } else {
            value = static_cast<std::uint16_t>(value * 10 + d);
        }
    };
    // The first character never ends the number, whatever it is.
    take(nextScriptChar(image));
    std::uint8_t ch = 0;
    while (!scriptEnded(image)) {
        ch = nextScriptChar(image);
        take(ch);
        if (ch == ',' || ch == ']') {
            break;
        }
    }
    if (terminator) {
        *terminator = scriptEnded(image) ? kPastScriptEnd : image.textPos.get();
    }
    if (ch == ']' && !scriptEnded(image)) {
        // The handler's own last read takes the "]" again.
        image.textPos.set(static_cast<std::uint16_t>(image.textPos.get() - 1));
    }
    return value;
}

}  // namespace

ScriptToken readToken(ShowImage& image, ScriptTrace* trace) {
    return readTokenFrom(image, nextScriptChar(image), trace);
}

ScriptToken readTokenFrom(ShowImage& image, std::uint8_t b, ScriptTrace* trace) {
    if (trace) {
        trace->start = std::min<std::uint16_t>(image.textPos.get(), kPastScriptEnd);
    }
    if (scriptEnded(image)) {
        return ended();
    }
    if (b != '[') {
        return drawn(b, DrawnFrom::text);
    }
    b = nextScriptChar(image);
    if (scriptEnded(image)) {
        return ended();
    }
    if (b == '[') {
        return drawn('[', DrawnFrom::bracketPair);
    }
    if (b == 'E') {
        for (const char expected : {'N', 'D', ']'}) {
            const std::uint8_t x = nextScriptChar(image);
            if (scriptEnded(image)) {
                return ended();
            }
            if (x != static_cast<std::uint8_t>(expected)) {
                // The mismatching byte is drawn, even a "[": it starts no command.
                return drawn(x, DrawnFrom::brokenEnd);
            }
        }
        return ended(nullptr, true);
    }
    if (!isCommandLetter(b)) {
        return drawn(b, DrawnFrom::notCommand);
    }
    // The sub-letter; for [M], the separator.
    const std::uint8_t s = nextScriptChar(image);
    if (scriptEnded(image)) {
        return ended();
    }
    ScriptToken t;
    t.letter = b;
    t.sub = s;
    t.command = findScriptCommand(b, s);
    if (!t.command) {
        // Nothing more is read: the byte after the sub-letter is the next token's.
        t.kind = ScriptTokenKind::dropped;
        return t;
    }
    if (t.command->sub != 0) {
        nextScriptChar(image);  // the separator
        if (scriptEnded(image)) {
            return ended(t.command);
        }
    }
    if (trace) {
        trace->separator = image.textPos.get();
    }
    bool whole = readNumbers(image, t, t.command->numbers, trace);
    if (whole && t.command->patternColoursFollow) {
        if (t.n[0] < kGradientPatterns) {
            whole = readNumbers(image, t, image.gradientColours[t.n[0]], trace);
        } else {
            // A pattern past the tables: the rest of the numbers are read and dropped.
            while (!scriptEnded(image) && peekScriptChar(image) != ']') {
                readNumbers(image, t, 1, trace);
            }
            whole = !scriptEnded(image);
        }
    }
    if (!whole) {
        return ended(t.command);
    }
    // The closing "]". Should the area end here, the command has been read all the same; the
    // next token is the end.
    nextScriptChar(image);
    if (trace) {
        trace->close = image.textPos.get();
    }
    t.kind = ScriptTokenKind::command;
    return t;
}

bool applyCommandSettings(ShowImage& image, const ScriptToken& t) {
    const auto low = [&t](std::size_t i) { return static_cast<std::uint8_t>(t.n[i] & 0xFF); };
    // Departure: a channel above 15 would write past the 16-entry channel tables; such a
    // command is read and dropped.
    const bool channel = t.n[0] < kCycleChannels;
    switch (t.command->id) {
        case ScriptCommandId::cycleChannel:
            if (channel) {
                image.cycleFirst[t.n[0]] = low(1);
                image.cycleLast[t.n[0]] = low(2);
                image.cycleMode[t.n[0]] = low(3);
                image.cycleDelay[t.n[0]] = static_cast<std::int8_t>(low(4));
            }
            return channel;
        case ScriptCommandId::cycleDelay:
            if (channel) {
                image.cycleDelay[t.n[0]] = static_cast<std::int8_t>(low(1));
            }
            return channel;
        case ScriptCommandId::cycleMode:
            if (channel) {
                image.cycleMode[t.n[0]] = low(1);
            }
            return channel;
        case ScriptCommandId::cycleFirst:
            if (channel) {
                image.cycleFirst[t.n[0]] = low(1);
            }
            return channel;
        case ScriptCommandId::cycleLast:
            if (channel) {
                image.cycleLast[t.n[0]] = low(1);
            }
            return channel;
        case ScriptCommandId::music:
            if (low(0) == 2) {
                image.tunePos.set(0xFFFF);
                image.musicOn = 1;
            } else {
                image.musicOn = low(0);
            }
            return true;
        case ScriptCommandId::paletteColour:
            image.rgbScratch[0] = low(1);
            image.rgbScratch[1] = low(2);
            image.rgbScratch[2] = low(3);
            return true;
        case ScriptCommandId::textFont:
            // Departure: there are eight fonts; a font number above 7 would index past the
            // font tables, so the command is dropped and the font stays as it was.
            if (low(0) >= kFonts) {
                return false;
            }
            image.fontNumber = low(0);
            return true;
        case ScriptCommandId::textDouble: image.doubleHeight = low(0); return true;
        case ScriptCommandId::textSpeed:
            // 2 and 3 both give 8: at 6 pixels a character would take 12 and show stale
            // columns. Departure: above 3 the speed would leave the speed table and the band;
            // it is 8 as well.
            image.scrollSpeed.set(t.n[0] >= 2 ? 8 : static_cast<std::uint16_t>(2 * (t.n[0] + 1)));
            return true;
        case ScriptCommandId::textColour:
            std::fill(std::begin(image.colourMap), std::end(image.colourMap), low(0));
            return true;
        case ScriptCommandId::textGradientRun:
        case ScriptCommandId::textGradientList: {
            // Departure: a pattern above 8 would read past the pattern tables; such a gradient
            // command is read to its end and dropped.
            if (t.n[0] >= kGradientPatterns) {
                return false;
            }
            const unsigned colours = image.gradientColours[t.n[0]];
            if (t.command->id == ScriptCommandId::textGradientRun) {
                // One entry more than the pattern's count: patterns 4-8 use index `count`.
                for (unsigned i = 0; i <= colours; ++i) {
                    image.paletteWork[i] = static_cast<std::uint8_t>(t.n[1] + i);
                }
            } else {
                for (unsigned i = 0; i < colours; ++i) {
                    image.paletteWork[i] = low(1 + i);
                }
            }
            return true;
        }
        case ScriptCommandId::textBounce:
            image.bounceMode =
                low(0) == 3 ? static_cast<std::uint8_t>(~image.bounceMode & 1) : low(0);
            return true;
        case ScriptCommandId::textLeft: image.bandLeft.set(t.n[0]); return true;
        case ScriptCommandId::textRight: image.bandRight.set(t.n[0]); return true;
        case ScriptCommandId::textTop: image.bandTop.set(t.n[0]); return true;
        case ScriptCommandId::textBottom: image.bandBottom.set(t.n[0]); return true;
        case ScriptCommandId::textMask:
            // The first number goes into the last entry.
            for (std::size_t i = 0; i < kMaskColours; ++i) {
                image.maskColours[kMaskColours - 1 - i].set(t.n[i]);
            }
            return true;
        case ScriptCommandId::textOffset: image.glyphTop.set(t.n[0]); return true;
        case ScriptCommandId::paletteRestore:
        case ScriptCommandId::screenBlank:
        case ScriptCommandId::screenWait: return true;
    }
    return false;
}

std::uint16_t centredGlyphTop(unsigned height) {
    // Departure: a glyph taller than the cell would give a wrapped offset; it starts at row 1
    // and is cut off at the cell's bottom.
    return height <= kColourMapRows ? static_cast<std::uint16_t>((kColourMapRows - height) / 2)
                                    : std::uint16_t{0};
}

void fillColourMap(ShowImage& image, unsigned pattern) {
    if (pattern >= kGradientPatterns) {
        return;
    }
    // A 16-bit reference plus 256 stays inside the image, which is longer than 64 KB.
    const std::uint8_t* indexes = image.bytes() + image.gradientPatternRef[pattern].get();
    for (std::size_t i = 0; i < sizeof image.colourMap; ++i) {
        image.colourMap[i] = image.paletteWork[indexes[i]];
    }
}

std::optional<std::size_t> findEndMarker(const ShowImage& image) {
    auto copy = std::make_unique<ShowImage>(image);
    copy->textPos.set(kNothingRead);
    ScriptTrace trace;
    for (;;) {
        const ScriptToken t = readToken(*copy, &trace);
        if (t.kind == ScriptTokenKind::end) {
            return t.marker ? std::optional<std::size_t>(trace.start) : std::nullopt;
        }
    }
}

std::optional<std::size_t> findEndMarker(std::span<const std::uint8_t> script) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    std::memset(image->scriptText, 0, kScriptBytes);
    std::copy_n(script.begin(), std::min(script.size(), kScriptBytes), image->scriptText);
    return findEndMarker(*image);
}

}  // namespace marquee
