#include "scroll/script.h"

#include <algorithm>
#include <array>

#include "scroll/font.h"
#include "show/show.h"

namespace marquee {

namespace {

// What each command does beyond the settings it changes (applyCommandSettings): the palette,
// the font set-up, the colour map, the screen and the time.
using Handler = void (*)(Show&, const ScriptToken&);

std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

void settingsOnly(Show& show, const ScriptToken& t) { applyCommandSettings(show.image, t); }

void music(Show& show, const ScriptToken& t) {
    // Silence first, then rewind, then play: the tick handler may run between any two.
    if (low(t.n[0]) == 2) {
        show.platform.speakerOff();
    }
    applyCommandSettings(show.image, t);
}

void paletteColour(Show& show, const ScriptToken& t) {
    applyCommandSettings(show.image, t);
    show.platform.setDacEntries(low(t.n[0]), 1, show.image.rgbScratch);
}

void paletteRestore(Show& show, const ScriptToken& t) {
    const std::uint8_t first = low(t.n[0]);
    // Departure: a range past entry 255 would read beyond the picture palette; it stops at
    // entry 255. A count of 0 restores nothing.
    const unsigned count = std::min<unsigned>(t.n[1], kPaletteEntries - first);
    if (count > 0) {
        show.platform.setDacEntries(first, count, show.image.picturePalette + first * 3u);
    }
}

void fontChange(Show& show, const ScriptToken& t) {
    if (applyCommandSettings(show.image, t)) {
        setupFont(show);
    }
}

void gradient(Show& show, const ScriptToken& t) {
    if (applyCommandSettings(show.image, t)) {
        buildColourMap(show, t.n[0]);
    }
}

void screenBlank(Show& show, const ScriptToken& t) {
    if (low(t.n[0]) == 0) {
        show.platform.screenOff();
    } else {
        show.platform.screenOn();
    }
}

void screenWait(Show& show, const ScriptToken& t) { delayCentis(show, t.n[0]); }

// One handler per command, in the order of the command table.
constexpr std::array<Handler, kScriptCommands.size()> kHandlers = {
    settingsOnly,    // [Cc]
    settingsOnly,    // [Cs]
    settingsOnly,    // [Cd]
    settingsOnly,    // [Cf]
    settingsOnly,    // [Cl]
    music,           // [M]
    paletteColour,   // [Pc]
    paletteRestore,  // [Pr]
    fontChange,      // [Tf]
    fontChange,      // [Td]
    fontChange,      // [Ts]
    settingsOnly,    // [Tc]
    gradient,        // [Ti]
    gradient,        // [Tg]
    settingsOnly,    // [Tw]
    settingsOnly,    // [Tl]
    settingsOnly,    // [Tr]
    settingsOnly,    // [Tt]
    settingsOnly,    // [Tb]
    settingsOnly,    // [Tm]
    settingsOnly,    // [Tv]
    screenBlank,     // [Sb]
    screenWait,      // [Sw]
};
static_assert(scriptCommand(ScriptCommandId::screenWait).name == "[Sw]" &&
              static_cast<std::size_t>(ScriptCommandId::screenWait) + 1 == kHandlers.size());

}  // namespace

ScriptChar interpretCommands(Show& show, std::uint8_t b) {
    // Every token reads at least one byte and textPos only moves on, so a call ends within
    // the script's 7000 bytes even when the text holds nothing but commands.
    for (;;) {
        const ScriptToken t = readTokenFrom(show.image, b);
        switch (t.kind) {
            case ScriptTokenKind::drawn: return {t.c, false};
            case ScriptTokenKind::end: return {0, true};
            case ScriptTokenKind::command:
                kHandlers[static_cast<std::size_t>(t.command->id)](show, t);
                if (show.observer) {
                    show.observer->onScriptCommand(*t.command, t.numbers());
                }
                break;
            case ScriptTokenKind::dropped: break;
        }
        b = nextScriptChar(show.image);
    }
}

std::uint8_t nextDisplayChar(Show& show) {
    const ScriptChar r = interpretCommands(show, nextScriptChar(show.image));
    if (r.end) {
        show.image.textPos.set(0xFFFF);
        return ' ';
    }
    return r.c;
}

}  // namespace marquee
