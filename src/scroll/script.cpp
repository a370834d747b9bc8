#include "scroll/script.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "scroll/font.h"

namespace marquee {

namespace {

using Handler = void (*)(Show&);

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

// Reads the command's numbers; false when the end of the script cut the command off.
bool readNumbers(Show& show, std::span<std::uint16_t> out) {
    for (auto& v : out) {
        v = readNumber(show);
    }
    return !scriptEnded(show.image);
}

// Reads and drops what is left of the command's numbers, up to its closing "]".
void skipNumbers(Show& show) {
    while (!scriptEnded(show.image) && peekScriptChar(show.image) != ']') {
        readNumber(show);
    }
}

std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// --- C: palette cycling channels ---

// Departure: a channel above 15 would write past the 16-entry channel tables; such a command
// is read and dropped.
bool validChannel(std::uint16_t channel) { return channel < kCycleChannels; }

void cycleChannel(Show& show) {
    std::array<std::uint16_t, 5> n{};
    if (readNumbers(show, n) && validChannel(n[0])) {
        ShowImage& image = show.image;
        image.cycleFirst[n[0]] = low(n[1]);
        image.cycleLast[n[0]] = low(n[2]);
        image.cycleMode[n[0]] = low(n[3]);
        image.cycleDelay[n[0]] = static_cast<std::int8_t>(low(n[4]));
    }
}

// [Cs], [Cd], [Cf], [Cl]: one entry of one channel table takes the low byte of the second
// number.
template <auto field>
void setChannelEntry(Show& show) {
    std::array<std::uint16_t, 2> n{};
    if (readNumbers(show, n) && validChannel(n[0])) {
        auto& entry = (show.image.*field)[n[0]];
        entry = static_cast<std::remove_reference_t<decltype(entry)>>(low(n[1]));
    }
}

// --- M: music ---

void music(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (!readNumbers(show, n)) {
        return;
    }
    ShowImage& image = show.image;
    if (low(n[0]) == 2) {
        // Silence first, then rewind, then play: the tick handler may run between any two.
        show.platform.speakerOff();
        image.tunePos.set(0xFFFF);
        image.musicOn = 1;
    } else {
        image.musicOn = low(n[0]);
    }
}

// --- P: palette entries ---

void paletteColour(Show& show) {
    std::array<std::uint16_t, 4> n{};
    if (!readNumbers(show, n)) {
        return;
    }
    ShowImage& image = show.image;
    image.rgbScratch[0] = low(n[1]);
    image.rgbScratch[1] = low(n[2]);
    image.rgbScratch[2] = low(n[3]);
    show.platform.setDacEntries(low(n[0]), 1, image.rgbScratch);
}

void paletteRestore(Show& show) {
    std::array<std::uint16_t, 2> n{};
    if (!readNumbers(show, n)) {
        return;
    }
    const std::uint8_t first = low(n[0]);
    // Departure: a range past entry 255 would read beyond the picture palette; it stops at
    // entry 255. A count of 0 restores nothing.
    const unsigned count = std::min<unsigned>(n[1], 256u - first);
    if (count > 0) {
        show.platform.setDacEntries(first, count, show.image.picturePalette + first * 3u);
    }
}

// --- T: text ---

void textFont(Show& show) {
    std::array<std::uint16_t, 1> n{};
    // Departure: there are eight fonts; a font number above 7 would index past the font
    // tables, so the command is dropped and the font stays as it was.
    if (readNumbers(show, n) && low(n[0]) <= 7) {
        show.image.fontNumber = low(n[0]);
        setupFont(show);
    }
}

void textDouble(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (readNumbers(show, n)) {
        show.image.doubleHeight = low(n[0]);
        setupFont(show);
    }
}

void textSpeed(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (!readNumbers(show, n)) {
        return;
    }
    // 2 and 3 both give 8: at 6 pixels a character would take 12 and show stale columns.
    // Departure: above 3 the speed would leave the speed table and the band; it is 8 as well.
    const std::uint16_t speed = n[0] >= 2 ? 8 : static_cast<std::uint16_t>(2 * (n[0] + 1));
    show.image.scrollSpeed.set(speed);
    setupFont(show);
}

void textColour(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (readNumbers(show, n)) {
        std::fill(std::begin(show.image.colourMap), std::end(show.image.colourMap), low(n[0]));
    }
}

// Departure: a pattern above 8 would read past the pattern tables; such a gradient command is
// read to its end and dropped.
constexpr std::uint16_t kPatterns = 9;

void textGradientRun(Show& show) {
    std::array<std::uint16_t, 2> n{};
    if (!readNumbers(show, n) || n[0] >= kPatterns) {
        return;
    }
    ShowImage& image = show.image;
    const unsigned colours = image.gradientColours[n[0]];
    // One entry more than the pattern's count: patterns 4-8 use index `count` itself.
    for (unsigned i = 0; i <= colours; ++i) {
        image.paletteWork[i] = static_cast<std::uint8_t>(n[1] + i);
    }
    buildColourMap(show, n[0]);
}

void textGradientList(Show& show) {
    std::array<std::uint16_t, 1> pattern{};
    if (!readNumbers(show, pattern)) {
        return;
    }
    if (pattern[0] >= kPatterns) {
        skipNumbers(show);
        return;
    }
    ShowImage& image = show.image;
    std::array<std::uint16_t, 255> colours{};
    const std::span<std::uint16_t> list(colours.data(), image.gradientColours[pattern[0]]);
    if (!readNumbers(show, list)) {
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        image.paletteWork[i] = low(list[i]);
    }
    buildColourMap(show, pattern[0]);
}

void textBounce(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (!readNumbers(show, n)) {
        return;
    }
    ShowImage& image = show.image;
    if (low(n[0]) == 3) {
        image.bounceMode = static_cast<std::uint8_t>(~image.bounceMode & 1);
    } else {
        image.bounceMode = low(n[0]);
    }
}

template <Le16 ShowImage::*Field>
void textWord(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (readNumbers(show, n)) {
        (show.image.*Field).set(n[0]);
    }
}

void textMask(Show& show) {
    std::array<std::uint16_t, 8> n{};
    if (readNumbers(show, n)) {
        // The first number goes into the last entry.
        for (std::size_t i = 0; i < n.size(); ++i) {
            show.image.maskColours[7 - i].set(n[i]);
        }
    }
}

// --- S: screen ---

void screenBlank(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (!readNumbers(show, n)) {
        return;
    }
    if (low(n[0]) == 0) {
        show.platform.screenOff();
    } else {
        show.platform.screenOn();
    }
}

void screenWait(Show& show) {
    std::array<std::uint16_t, 1> n{};
    if (readNumbers(show, n)) {
        delayCentis(show, n[0]);
    }
}

constexpr std::array<Handler, 5> kCycleHandlers = {
    cycleChannel, setChannelEntry<&ShowImage::cycleDelay>, setChannelEntry<&ShowImage::cycleMode>,
    setChannelEntry<&ShowImage::cycleFirst>, setChannelEntry<&ShowImage::cycleLast>};
constexpr std::array<Handler, 2> kPaletteHandlers = {paletteColour, paletteRestore};
constexpr std::array<Handler, 13> kTextHandlers = {textFont,
                                                   textDouble,
                                                   textSpeed,
                                                   textColour,
                                                   textGradientRun,
                                                   textGradientList,
                                                   textBounce,
                                                   textWord<&ShowImage::bandLeft>,
                                                   textWord<&ShowImage::bandRight>,
                                                   textWord<&ShowImage::bandTop>,
                                                   textWord<&ShowImage::bandBottom>,
                                                   textMask,
                                                   textWord<&ShowImage::glyphTop>};
constexpr std::array<Handler, 2> kScreenHandlers = {screenBlank, screenWait};

static_assert(std::string_view(kCycleLetters).size() == kCycleHandlers.size());
static_assert(std::string_view(kPaletteLetters).size() == kPaletteHandlers.size());
static_assert(std::string_view(kTextLetters).size() == kTextHandlers.size());
static_assert(std::string_view(kScreenLetters).size() == kScreenHandlers.size());

// The sub-letter s picks the handler; an unknown one reads nothing more.
void dispatch(Show& show, std::uint8_t s, const char* letters, std::span<const Handler> handlers) {
    const auto at = findLetter(s, letters);
    if (!at) {
        return;
    }
    nextScriptChar(show);  // the separator
    if (scriptEnded(show.image)) {
        return;
    }
    handlers[*at](show);
    nextScriptChar(show);  // the closing "]"
}

void cycleCommand(Show& show, std::uint8_t s) { dispatch(show, s, kCycleLetters, kCycleHandlers); }
void musicCommand(Show& show, std::uint8_t) {
    music(show);
    nextScriptChar(show);  // the closing "]"
}
void paletteCommand(Show& show, std::uint8_t s) {
    dispatch(show, s, kPaletteLetters, kPaletteHandlers);
}
void textCommand(Show& show, std::uint8_t s) { dispatch(show, s, kTextLetters, kTextHandlers); }
void screenCommand(Show& show, std::uint8_t s) {
    dispatch(show, s, kScreenLetters, kScreenHandlers);
}

using CommandHandler = void (*)(Show&, std::uint8_t);
constexpr std::array<CommandHandler, 5> kCommandHandlers = {
    cycleCommand, musicCommand, paletteCommand, textCommand, screenCommand};
static_assert(std::string_view(kCommandLetters).size() == kCommandHandlers.size());

}  // namespace

std::optional<unsigned> findLetter(std::uint8_t letter, const char* list) {
    for (unsigned i = 0; list[i] != 0; ++i) {
        if (static_cast<std::uint8_t>(list[i]) == letter) {
            return i;
        }
    }
    return std::nullopt;
}

std::uint8_t nextScriptChar(Show& show) {
    ShowImage& image = show.image;
    const auto pos = static_cast<std::uint16_t>(image.textPos.get() + 1);
    if (pos >= kScriptBytes) {
        // A "]" closes whatever number or command was being read.
        image.textPos.set(kPastScriptEnd);
        return ']';
    }
    image.textPos.set(pos);
    return image.scriptText[pos];
}

std::uint16_t readNumber(Show& show) {
    ShowImage& image = show.image;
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
    take(nextScriptChar(show));
    std::uint8_t ch = 0;
    while (!scriptEnded(image)) {
        ch = nextScriptChar(show);
        take(ch);
        if (ch == ',' || ch == ']') {
            break;
        }
    }
    if (ch == ']' && !scriptEnded(image)) {
        // The handler's own last read takes the "]" again.
        image.textPos.set(static_cast<std::uint16_t>(image.textPos.get() - 1));
    }
    return value;
}

ScriptChar interpretCommands(Show& show, std::uint8_t b) {
    const ShowImage& image = show.image;
    constexpr ScriptChar kEnd{0, true};
    // Every pass reads at least three bytes and textPos only moves on, so a call ends within
    // the script's 7000 bytes even when the text holds nothing but commands.
    for (;;) {
        if (scriptEnded(image)) {
            return kEnd;
        }
        if (b != '[') {
            return {b, false};
        }
        b = nextScriptChar(show);
        if (scriptEnded(image)) {
            return kEnd;
        }
        if (b == '[') {
            return {'[', false};
        }
        if (b == 'E') {
            for (const char expected : {'N', 'D', ']'}) {
                const std::uint8_t x = nextScriptChar(show);
                if (scriptEnded(image)) {
                    return kEnd;
                }
                if (x != static_cast<std::uint8_t>(expected)) {
                    return {x, false};
                }
            }
            return kEnd;
        }
        const auto command = findLetter(b, kCommandLetters);
        if (!command) {
            return {b, false};
        }
        const std::uint8_t s = nextScriptChar(show);
        if (scriptEnded(image)) {
            return kEnd;
        }
        kCommandHandlers[*command](show, s);
        b = nextScriptChar(show);
    }
}

std::uint8_t nextDisplayChar(Show& show) {
    const ScriptChar r = interpretCommands(show, nextScriptChar(show));
    if (r.end) {
        show.image.textPos.set(kNothingRead);
        return ' ';
    }
    return r.c;
}

}  // namespace marquee
