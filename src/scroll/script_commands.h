// The bracket commands of the script, in one table: their letters, how many numbers each takes,
// the valid values of each number, and a line of help. The show's reader, its handlers and
// the authoring tools' lint all work from this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "layout/show_image.h"

namespace marquee {

enum class ScriptCommandId : std::uint8_t {
    cycleChannel,      // [Cc]
    cycleDelay,        // [Cs]
    cycleMode,         // [Cd]
    cycleFirst,        // [Cf]
    cycleLast,         // [Cl]
    music,             // [M]
    paletteColour,     // [Pc]
    paletteRestore,    // [Pr]
    textFont,          // [Tf]
    textDouble,        // [Td]
    textSpeed,         // [Ts]
    textColour,        // [Tc]
    textGradientRun,   // [Ti]
    textGradientList,  // [Tg]
    textBounce,        // [Tw]
    textLeft,          // [Tl]
    textRight,         // [Tr]
    textTop,           // [Tt]
    textBottom,        // [Tb]
    textMask,          // [Tm]
    textOffset,        // [Tv]
    screenBlank,       // [Sb]
    screenWait,        // [Sw]
};

// The valid values of one number of a command. A number is 0-9999 as written; `choices`, when
// not empty, lists the values that are valid (as bits of `allowed`) by their meaning.
struct ScriptArg {
    std::string_view name;
    std::uint16_t min = 0;
    std::uint16_t max = 9999;
    std::uint16_t allowed = 0;  // bit v: value v (0-15) is valid; 0: all of min-max are
    std::string_view choices = {};
    // The show keeps the number's low byte, so 0-255 is what it can mean (256 acts as 0).
    bool lowByte = false;

    constexpr bool valid(std::uint16_t v) const {
        if (allowed != 0) {
            return v < 16 && ((allowed >> v) & 1) != 0;
        }
        return v >= min && v <= max;
    }
};

inline constexpr std::size_t kMaxScriptArgs = 5;
// The most numbers one command reads: [Tg] with a pattern of 255 colours.
inline constexpr std::size_t kMaxScriptNumbers = 256;

struct ScriptCommand {
    ScriptCommandId id;
    char letter;
    char sub;  // 0: the command has no sub-letter ([M])
    std::string_view name;
    // The numbers the command takes; [Tg] takes the pattern, then as many colours as
    // gradientColours holds for that pattern.
    std::uint8_t numbers;
    bool patternColoursFollow;
    // The first `numbers` numbers take these ranges in order; any further number takes the
    // last one listed.
    std::array<ScriptArg, kMaxScriptArgs> args;
    std::string_view summary;
    std::string_view example;
    std::string_view details;  // more for the reference (`marquee help script`), if any

    constexpr const ScriptArg& arg(std::size_t i) const {
        std::size_t listed = 0;
        while (listed < args.size() && !args[listed].name.empty()) {
            ++listed;
        }
        return args[i < listed ? i : listed - 1];
    }
};

namespace script_args {
inline constexpr ScriptArg kChannel{"channel", 0, kCycleChannels - 1};
inline constexpr ScriptArg kEntry{"entry", 0, kPaletteEntries - 1};
inline constexpr ScriptArg kComponent{"colour component", 0, kDacComponentMax};
inline constexpr ScriptArg kColour{"colour", 0, kPaletteEntries - 1};
inline constexpr ScriptArg kPattern{"pattern", 0, kGradientPatterns - 1};
// Any number, of which the show keeps the low byte.
constexpr ScriptArg byte(std::string_view name) { return {name, 0, 9999, 0, {}, true}; }
}  // namespace script_args

// In the order of the letters as the show looks them up: command letters C, M, P, T, S, and
// within each its sub-letters.
inline constexpr std::array<ScriptCommand, 23> kScriptCommands = {{
    {ScriptCommandId::cycleChannel,
     'C',
     'c',
     "[Cc]",
     5,
     false,
     {script_args::kChannel, script_args::byte("first entry"), script_args::byte("last entry"),
      script_args::byte("mode"), script_args::byte("delay")},
     "a palette-cycling channel: its range, mode (1 down, 2 off, other up) and frames between "
     "steps",
     "[Cc 1,128,143,3,4]",
     "A channel steps once every `delay` frames, at 35 frames a second: mode 1 moves each colour "
     "to the next lower entry, 2 stops the channel, any other value moves the colours up. The "
     "range runs from the first entry to the last, on past 255 when the last is the lower; the two"
     " must differ."},
    {ScriptCommandId::cycleDelay,
     'C',
     's',
     "[Cs]",
     2,
     false,
     {script_args::kChannel, script_args::byte("delay")},
     "the frames between two steps of a cycling channel",
     "[Cs 1,2]",
     "1-127 frames; 0, and the values from 128 on, step every frame."},
    {ScriptCommandId::cycleMode,
     'C',
     'd',
     "[Cd]",
     2,
     false,
     {script_args::kChannel, script_args::byte("mode")},
     "a cycling channel's mode: 1 down, 2 off, any other up",
     "[Cd 1,2]",
     "A channel switched off keeps its count and goes on from it when switched on again."},
    {ScriptCommandId::cycleFirst,
     'C',
     'f',
     "[Cf]",
     2,
     false,
     {script_args::kChannel, script_args::byte("first entry")},
     "the first palette entry of a cycling channel",
     "[Cf 1,128]",
     ""},
    {ScriptCommandId::cycleLast,
     'C',
     'l',
     "[Cl]",
     2,
     false,
     {script_args::kChannel, script_args::byte("last entry")},
     "the last palette entry of a cycling channel",
     "[Cl 1,143]",
     ""},
    {ScriptCommandId::music,
     'M',
     0,
     "[M]",
     1,
     false,
     {ScriptArg{"switch", 0, 2, 0b111, "0 (off), 1 (on), 2 (restart)"}},
     "the tune: 0 stops it, 1 plays on, 2 starts it again from its first note",
     "[M 2]",
     "The tune is the manifest's `tune`, and 1 and 2 need one. After 0, 1 lets the interrupted "
     "note's time pass in silence and then plays on."},
    {ScriptCommandId::paletteColour,
     'P',
     'c',
     "[Pc]",
     4,
     false,
     {script_args::kEntry, script_args::kComponent},
     "one palette entry's red, green and blue (0-63 each)",
     "[Pc 15,63,0,0]",
     "Changes the display's palette at once, not the picture's: a cycling channel over the entry "
     "carries the new colour along, and [Pr] brings the picture's colour back."},
    {ScriptCommandId::paletteRestore,
     'P',
     'r',
     "[Pr]",
     2,
     false,
     {script_args::kEntry, ScriptArg{"count", 1, kPaletteEntries}},
     "restores palette entries from the picture's palette: the first one, and how many",
     "[Pr 15,1]",
     ""},
    {ScriptCommandId::textFont,
     'T',
     'f',
     "[Tf]",
     1,
     false,
     {ScriptArg{"font", 0, kFonts - 1}},
     "the font: 0 ROM 8x8, 1 ROM 8x14, 2 ROM 8x16, 3-7 the show's own or ROM 8x16",
     "[Tf 3]",
     "Fonts 3-7 are the show's own where the manifest gives them a file under [fonts], and the "
     "ROM's 8x16 otherwise. The glyph is centred in its cell again."},
    {ScriptCommandId::textDouble,
     'T',
     'd',
     "[Td]",
     1,
     false,
     {script_args::byte("flag")},
     "double height: 0 off, any other value on",
     "[Td 1]",
     "Each row of the font is drawn twice; the colours keep the colour map's 32 rows."},
    {ScriptCommandId::textSpeed,
     'T',
     's',
     "[Ts]",
     1,
     false,
     {ScriptArg{"speed", 0, 3}},
     "the scroll speed: 0, 1, 2 or 3 for 2, 4, 8 or 8 pixels a frame",
     "[Ts 1]",
     "At 2 pixels a character takes four frames to come in, at 8 one."},
    {ScriptCommandId::textColour,
     'T',
     'c',
     "[Tc]",
     1,
     false,
     {script_args::kColour},
     "one colour for all of the text",
     "[Tc 15]",
     "Colour 0 is transparent: text in it is not drawn."},
    {ScriptCommandId::textGradientRun,
     'T',
     'i',
     "[Ti]",
     2,
     false,
     {script_args::kPattern, ScriptArg{"first colour", 0, kPaletteEntries - 1}},
     "a gradient pattern (0-8) of consecutive colours from the one given",
     "[Ti 1,64]",
     "Patterns 0 and 1 run down the cell (0 from the bottom), 2 and 3 across it (3 from the "
     "right), 4-7 diagonally from each corner, 8 out from the middle. They take 32, 32, 8, 8, 38, "
     "38, 38, 38 and 18 colours, counted up from the first (past 255 to 0)."},
    {ScriptCommandId::textGradientList,
     'T',
     'g',
     "[Tg]",
     1,
     true,
     {script_args::kPattern, script_args::kColour},
     "a gradient pattern (0-8) of the colours listed: 32, 32, 8, 8, 38, 38, 38, 38 or 18 of them",
     "[Tg 2,232,234,236,238,240,242,244,246]",
     "As [Ti], with the colours given one by one, as many as the pattern takes."},
    {ScriptCommandId::textBounce,
     'T',
     'w',
     "[Tw]",
     1,
     false,
     {ScriptArg{"motion", 0, 4, 0b11011, "0 (down), 1 (up), 3 (turn), 4 (fixed)"}},
     "the band's motion: 0 down, 1 up, 3 turn round, 4 fixed",
     "[Tw 3]",
     "3 turns a fixed or downward band upward and an upward one downward. A moving band bounces "
     "between the rows [Tt] and [Tb] set, one row a frame."},
    {ScriptCommandId::textLeft,
     'T',
     'l',
     "[Tl]",
     1,
     false,
     {ScriptArg{"column"}},
     "the first screen column the text is drawn in",
     "[Tl 0]",
     ""},
    {ScriptCommandId::textRight,
     'T',
     'r',
     "[Tr]",
     1,
     false,
     {ScriptArg{"column"}},
     "the screen column after the last one the text is drawn in (at most 320)",
     "[Tr 320]",
     ""},
    {ScriptCommandId::textTop,
     'T',
     't',
     "[Tt]",
     1,
     false,
     {ScriptArg{"row", 0, kScreenHeight - 1}},
     "the upper limit of the band's bounce",
     "[Tt 30]",
     "A moving band turns one row below it."},
    {ScriptCommandId::textBottom,
     'T',
     'b',
     "[Tb]",
     1,
     false,
     {ScriptArg{"row"}},
     "the lower limit of the band's bounce (at most 167 for a moving band)",
     "[Tb 130]",
     "A moving band turns one row above it."},
    {ScriptCommandId::textMask,
     'T',
     'm',
     "[Tm]",
     kMaskColours,
     false,
     {ScriptArg{"colour"}},
     "eight picture colours the text passes behind (256 or more: none)",
     "[Tm 224,225,226,227,228,229,230,231]",
     "The text is hidden wherever the picture has one of these colours, as if it passed behind "
     "them."},
    {ScriptCommandId::textOffset,
     'T',
     'v',
     "[Tv]",
     1,
     false,
     {ScriptArg{"rows"}},
     "moves the glyph down from the top of its 32 rows, until the font next changes",
     "[Tv 4]",
     "0 puts the glyph's first row at the top of the cell; at most 32 less the font's height. A "
     "font, double-height or speed command centres the glyph again."},
    {ScriptCommandId::screenBlank,
     'S',
     'b',
     "[Sb]",
     1,
     false,
     {ScriptArg{"flag", 0, 1}},
     "blanks the display (0) or shows it again (1)",
     "[Sb 0]",
     "The show goes on while the screen is blank."},
    {ScriptCommandId::screenWait,
     'S',
     'w',
     "[Sw]",
     1,
     false,
     {ScriptArg{"hundredths"}},
     "waits, in hundredths of a second; the tune plays on",
     "[Sw 100]",
     "The band, its bounce and the cycling stand still while the tune plays on."},
}};

constexpr const ScriptCommand& scriptCommand(ScriptCommandId id) {
    return kScriptCommands[static_cast<std::size_t>(id)];
}

constexpr bool isCommandLetter(std::uint8_t letter) {
    for (const ScriptCommand& c : kScriptCommands) {
        if (letter != 0 && static_cast<std::uint8_t>(c.letter) == letter) {
            return true;
        }
    }
    return false;
}

// The command of a command letter and the byte after it: [M] whatever that byte is (it is the
// separator), the others only for one of their sub-letters. Letters are compared exactly, and
// a zero byte is never a letter.
constexpr const ScriptCommand* findScriptCommand(std::uint8_t letter, std::uint8_t sub) {
    for (const ScriptCommand& c : kScriptCommands) {
        if (letter == 0 || static_cast<std::uint8_t>(c.letter) != letter) {
            continue;
        }
        if (c.sub == 0 || (sub != 0 && static_cast<std::uint8_t>(c.sub) == sub)) {
            return &c;
        }
    }
    return nullptr;
}

constexpr bool scriptCommandTableIsInOrder() {
    for (std::size_t i = 0; i < kScriptCommands.size(); ++i) {
        const ScriptCommand& c = kScriptCommands[i];
        if (static_cast<std::size_t>(c.id) != i || c.args[0].name.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(scriptCommandTableIsInOrder());

}  // namespace marquee
