#include "author/script_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "author/check.h"
#include "author/cp437.h"
#include "author/utf8.h"
#include "layout/dac.h"
#include "scroll/script_reader.h"

namespace marquee {

namespace {

std::string str(long v) { return std::to_string(v); }

// "32", "64-95", "1, 3, 5-7": a set of entries as an author reads them.
std::string entryList(const std::set<unsigned>& entries) {
    std::string out;
    for (auto it = entries.begin(); it != entries.end();) {
        unsigned first = *it, last = *it;
        // The inner loop moves the iterator on, so the outer one has no step of its own. For 1, 3,
        // 5, 6, 7 it stops at once after 1 and after 3, then runs from 5 to 7 and gives "1, 3,
        // 5-7".
        while (++it != entries.end() && *it == last + 1) {
            last = *it;
        }
        out += (out.empty() ? "" : ", ") + str(first) + (last > first ? "-" + str(last) : "");
    }
    return out;
}

std::string shownChar(std::uint8_t c) {
    std::string out = "'";
    appendUtf8(out, cp437ToUnicode(c));
    return out + "'";
}

// A 6-bit DAC value is widened to 8 bits and taken through the sRGB curve, so that luminance is
// summed in linear light.
double linear(std::uint8_t c6) {
    const double v = dacTo8(c6) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const std::uint8_t* rgb6) {
    // The weights add up to 1, so luminance runs from 0 for black to 1 for full white.
    return 0.2126 * linear(rgb6[0]) + 0.7152 * linear(rgb6[1]) + 0.0722 * linear(rgb6[2]);
}

// The order of the two does not matter. Equal luminances give 1, and black against white gives
// 1.05 / 0.05 = 21; the 0.05 also keeps the division defined for black.
double ratioOf(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

double distance(const std::uint8_t* a, const std::uint8_t* b) {
    // Bytes are subtracted as int, so a difference may be negative before it is squared.
    const double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// The value of bounceMode at which the band stays where it is.
constexpr std::uint8_t kBounceFixed = 4;
constexpr std::uint8_t kCycleOff = 2;

// The entries a channel rotates, in the order of its range (wrapping past 255); empty when the
// channel does not rotate.
std::vector<unsigned> cycledEntries(const ShowImage& s, std::size_t channel) {
    std::vector<unsigned> out;
    // A range of one entry has nothing to exchange, so it counts as not rotating. The channel is
    // not checked here and must be below kCycleChannels.
    if (s.cycleMode[channel] == kCycleOff || s.cycleFirst[channel] == s.cycleLast[channel]) {
        return out;
    }
    // First 254 and last 1 give 254, 255, 0, 1. The end is tested after the entry is stored, so
    // the last one is included.
    for (unsigned e = s.cycleFirst[channel];; e = (e + 1) & 0xFF) {
        out.push_back(e);
        if (e == s.cycleLast[channel]) {
            break;
        }
    }
    return out;
}

// Settings a command writes, for telling when a later command replaces them all before they
// have shown. The palette and the screen show at once; the rest from the next character on.
enum Key : unsigned {
    // Channel 3's mode is key 4 * 3 + 2 = 14. The keys below 64 belong to the channels, which
    // leaves room for 16 of them.
    kKeyCycle = 0,  // + 4 x channel + 0 first, 1 last, 2 mode, 3 delay
    kKeyFont = 64,
    kKeyDouble,
    kKeySpeed,
    kKeyColours,
    kKeyBounce,
    kKeyLeft,
    kKeyRight,
    kKeyTop,
    kKeyBottom,
    kKeyMask,
    kKeyGlyphTop,
    kKeyScreen,
    // These must stay the highest keys, for showsAtOnce takes every key from here up as a palette
    // entry. Entry 255 is key 355.
    kKeyDac = 100,  // + entry
};

std::string rangeText(const std::vector<unsigned>& entries) {
    // The ends are given in the order of rotation, so a range that wraps reads "254-1". The list
    // must not be empty.
    return str(entries.front()) + "-" + str(entries.back());
}

bool showsAtOnce(unsigned key) { return key == kKeyScreen || key >= kKeyDac; }

// A command whose settings no character has shown yet. It leaves the list unreported once it has
// had its effect, and with a message when its last key is taken over by later commands.
struct Pending {
    std::size_t at;
    std::string text;  // the command as written
    ScriptCommandId id;
    std::set<unsigned> keys;  // those not yet replaced
};

struct Effects {
    // The image, the positions and the name are held by reference and must outlive this object.
    // The reading changes the image, so the caller hands over one it can spare.
    Effects(ShowImage& image, std::span<const SourcePos> positions, const std::string& name)
        : copy(image), pos(positions), file(name) {}

    ShowImage& copy;
    std::span<const SourcePos> pos;
    const std::string& file;
    std::vector<Diagnostic> out;
    // Messages already given. A script that repeats the same mistake is told of it once, at its
    // first place.
    std::set<std::string> told;

    // The palette as the script has set it. It is kept apart from copy.picturePalette, which stays
    // the source that [Pr]-style restores read from.
    std::array<std::uint8_t, 768> dac{};
    // The luminance of each entry of `dac`, worked out when the entry is set so that the contrast
    // loop need not repeat it.
    std::array<double, 256> lum{};
    // Set by anything that may alter how the text looks, and cleared when the look is judged. It
    // starts set, so the first visible character is judged even when no command stands before it.
    bool lookChanged = true;
    // Goes up with each entry set and stands for the whole palette in the key of a look. Setting
    // the same colour again counts as a new palette, which costs one more judging and no repeated
    // message.
    unsigned dacVersion = 0;
    std::set<std::string> judged;  // the looks judged so far

    // Picture colours behind the band's possible columns, row by row, summed from row 0:
    // count of colour b in rows before y at [y * 256 + b]. Mask colours are left out, for the
    // text passes behind them on purpose.
    std::vector<std::uint32_t> rowsBefore = std::vector<std::uint32_t>((kScreenHeight + 1) * 256);
    std::array<std::uint16_t, kMaskColours + 2> counted{};  // the columns and mask counted
    bool countedOnce = false;

    std::vector<Pending> pending;
    std::set<unsigned> textColours;  // every colour text has been drawn in
    // Set as soon as the band is in motion at any point of the script, and not cleared when it
    // stops.
    bool bandMoves = false;
    std::vector<std::pair<std::size_t, std::string>> bounceLimits;  // [Tt], [Tb] as written
    // A range as it was when the command was read; later commands may change the channel, so the
    // entries are kept and not looked up again.
    struct CycleUse {
        std::size_t at;
        std::string text;
        unsigned channel;
        std::vector<unsigned> entries;
    };
    std::vector<CycleUse> cycles;

    // Fonts: characters drawn blank though not blank by nature, and fonts with no glyphs.
    std::map<unsigned, std::pair<std::size_t, std::set<std::uint8_t>>> blankGlyphs;
    std::set<unsigned> emptyFontsTold;

    // `i` is an index into the script's bytes, which scriptPlace turns into a line and column of
    // the author's file.
    void say(std::size_t i, std::string message) {
        if (!told.insert(message).second) {
            return;
        }
        const SourcePos p = scriptPlace(pos, i);
        out.push_back({file, p.line, p.column, false, std::move(message)});
    }

    std::string written(std::size_t from, std::size_t to) const {
        // Cut off at the end of the script so that a command there does not lead past the array.
        to = std::min(to, kScriptBytes);
        std::string text;
        for (std::size_t i = from; i < to; ++i) {
            appendUtf8(text, cp437ToUnicode(copy.scriptText[i]));
        }
        return text;
    }

    std::string placeOf(std::size_t i) const {
        const SourcePos p = scriptPlace(pos, i);
        return str(p.line) + ":" + str(p.column);
    }

    // The one place where the palette changes. The colour, its luminance and the version have to
    // move together, or looks would be judged with old values.
    void setDac(unsigned entry, const std::uint8_t* rgb) {
        std::copy_n(rgb, 3, dac.begin() + entry * 3);
        lum[entry] = luminance(rgb);
        lookChanged = true;
        ++dacVersion;
    }

    // --- fonts --------------------------------------------------------------------------

    // The glyph bytes of a character in the current font, when it is one of the show's own
    // fonts; empty for the adapter's fonts, which have every character.
    std::span<const std::uint8_t> customGlyph(std::uint8_t c, unsigned& font,
                                              std::span<const std::uint8_t>& slot) const {
        // A font number too high falls back to the last font, which keeps the two lookups below
        // inside their arrays.
        font = std::min<unsigned>(copy.fontNumber, kFonts - 1);
        const unsigned h = copy.fontHeights[font].get();
        // A font of its own whose height is out of range also gives an empty span, so glyphShows
        // treats it like one of the adapter's.
        if ((copy.fontRomSelect[font].get() & 0xFF) != 0 || font < kFirstCustomFont || h < 1 ||
            h > kMaxCustomFontHeight) {
            return {};
        }
        // The glyphs lie one after another at the start of the slot. With 14 rows, character 65
        // begins at byte 65 * 14 = 910.
        slot = {copy.customFonts + (font - kFirstCustomFont) * kCustomFontSlotBytes, 256u * h};
        return slot.subspan(std::size_t{c} * h, h);
    }

    // Whether the character shows anything; tells about fonts that lack it.
    bool glyphShows(std::uint8_t c, std::size_t at) {
        unsigned font = 0;
        std::span<const std::uint8_t> slot;
        const auto glyph = customGlyph(c, font, slot);
        if (glyph.empty()) {
            // Space, NUL and the no-break space are blank in any font; other characters are taken
            // to show.
            return c != ' ' && c != 0 && c != 0xFF;
        }
        auto blank = [](std::span<const std::uint8_t> b) {
            return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; });
        };
        if (!blank(glyph)) {
            return true;
        }
        const bool blankByNature = c == ' ' || c == 0 || c == 0xFF;
        // An empty slot is told as one fault of the font. Otherwise each character of the text
        // would be listed as missing.
        if (blank(slot)) {
            if (!blankByNature && emptyFontsTold.insert(font).second) {
                say(at, "font " + str(font) +
                            " has no glyphs (nothing in its slot: give it a file under "
                            "[fonts] in the manifest), so the text drawn in it is invisible");
            }
        } else if (!blankByNature) {
            auto& [first, chars] = blankGlyphs[font];
            // No characters yet means this is the first one missing in this font, and its place is
            // where the message will point.
            if (chars.empty()) {
                first = at;
            }
            chars.insert(c);
        }
        return false;
    }

    // Runs after the reading so that each font gets one message with all its missing characters. n
    // goes on counting past the twelfth: 15 missing ones give twelve names and "and 3 more".
    void tellBlankGlyphs() {
        for (const auto& [font, use] : blankGlyphs) {
            std::string list;
            std::size_t n = 0;
            for (const std::uint8_t c : use.second) {
                if (n++ < 12) {
                    list += (list.empty() ? "" : " ") + shownChar(c);
                }
            }
            if (n > 12) {
                list += " and " + str(static_cast<long>(n - 12)) + " more";
            }
            say(use.first, "font " + str(font) + " has no glyph for " + list + ": drawn blank");
        }
    }

    // --- what lies behind the band -----------------------------------------------------

    unsigned left() const { return std::min<unsigned>(copy.bandLeft.get(), kScreenWidth); }
    // Held to the screen's width like left(), so a walk from left() to below right() stays within
    // one picture row.
    unsigned right() const { return std::min<unsigned>(copy.bandRight.get(), kScreenWidth); }

    bool masked(unsigned colour) const {
        for (const Le16& m : copy.maskColours) {
            if (m.get() == colour) {
                return true;
            }
        }
        return false;
    }

    void countBackground() {
        // What the counts depend on besides the picture, which is relied on to stay the same
        // during the reading. Counting 64000 pixels again for each change of look would be slow,
        // so it is done when one of these differs.
        std::array<std::uint16_t, kMaskColours + 2> key{};
        key[0] = static_cast<std::uint16_t>(left());
        key[1] = static_cast<std::uint16_t>(right());
        for (std::size_t i = 0; i < kMaskColours; ++i) {
            key[2 + i] = copy.maskColours[i].get();
        }
        if (countedOnce && key == counted) {
            return;
        }
        counted = key;
        countedOnce = true;
        // A table of the masked colours, so the mask is not searched again for each pixel.
        std::array<bool, 256> hidden{};
        for (unsigned c = 0; c < 256; ++c) {
            hidden[c] = masked(c);
        }
        std::fill(rowsBefore.begin(), rowsBefore.begin() + 256, 0u);
        for (unsigned y = 0; y < kScreenHeight; ++y) {
            // Each row starts from the sums of the row before and adds its own pixels, so the rows
            // must be done from the top down.
            std::copy_n(rowsBefore.begin() + y * 256, 256, rowsBefore.begin() + (y + 1) * 256);
            const std::uint8_t* row = copy.picturePixels + y * kScreenWidth;
            for (unsigned x = left(); x < right(); ++x) {
                if (!hidden[row[x]]) {
                    ++rowsBefore[(y + 1) * 256 + row[x]];
                }
            }
        }
    }

    // The screen rows band row 0 stands on: one for a fixed band, the rows between the bounce
    // limits for a moving one (a band that starts outside them only passes on its way there).
    std::pair<unsigned, unsigned> bandRows() const {
        const unsigned y = std::min<unsigned>(copy.bandY.get(), kLowestBandY);
        // The limits themselves are excluded: top 10 and bottom 50 give the rows 11 to 49. Below,
        // the limit is raised to at least 1 so that taking 1 away does not wrap.
        const unsigned top = std::min<unsigned>(copy.bandTop.get() + 1u, kLowestBandY);
        const unsigned bottom = std::min<unsigned>(
            std::max(copy.bandBottom.get(), std::uint16_t{1}) - 1u, kLowestBandY);
        // Limits that leave no row between them are treated like a fixed band.
        if (copy.bounceMode == kBounceFixed || top > bottom) {
            return {y, y};
        }
        return {top, bottom};
    }

    std::set<unsigned> cycledNow() const {
        std::set<unsigned> entries;
        for (std::size_t ch = 0; ch < kCycleChannels; ++ch) {
            for (unsigned e : cycledEntries(copy, ch)) {
                entries.insert(e);
            }
        }
        return entries;
    }

    // The look of the text now: its colours against the picture behind it. Colours that cycle
    // are left out of the measure, for their colour keeps changing.
    void judgeLook(std::size_t at) {
        lookChanged = false;
        if (left() >= right()) {
            return;
        }
        countBackground();
        const unsigned height = drawnFontHeight(copy);
        const unsigned top = copy.glyphTop.get();
        if (top >= kColourMapRows) {
            return;
        }
        const unsigned rows = std::min<unsigned>(height, kColourMapRows - top);
        const auto [yMin, yMax] = bandRows();
        const std::set<unsigned> cycled = cycledNow();
        // A script goes back to the same few looks again and again: each is judged once.
        std::string look(reinterpret_cast<const char*>(copy.colourMap) + top * kGlyphColumnWidth,
                         rows * kGlyphColumnWidth);
        for (const unsigned v : {top, rows, yMin, yMax, dacVersion}) {
            look.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        look.append(reinterpret_cast<const char*>(counted.data()), sizeof counted);
        for (const unsigned e : cycled) {
            look += static_cast<char>(e);
        }
        if (!judged.insert(std::move(look)).second) {
            return;
        }
        double lost = 0, total = 0;
        std::set<unsigned> colours;
        bool anyVisibleColour = false;
        for (unsigned r = 0; r < rows; ++r) {
            const unsigned from = yMin + top + 1 + r;
            const unsigned to = std::min<unsigned>(yMax + top + 1 + r, kScreenHeight - 1);
            if (from > to) {
                continue;
            }
            const std::uint32_t* before = &rowsBefore[from * 256];
            const std::uint32_t* after = &rowsBefore[(to + 1) * 256];
            for (unsigned k = 0; k < kGlyphColumnWidth; ++k) {
                const unsigned c = copy.colourMap[(top + r) * kGlyphColumnWidth + k];
                if (c != 0) {
                    textColours.insert(c);
                    anyVisibleColour = true;
                }
                if (cycled.count(c) != 0) {
                    continue;
                }
                colours.insert(c);
                for (unsigned b = 0; b < 256; ++b) {
                    const double n = after[b] - before[b];
                    if (n == 0) {
                        continue;
                    }
                    total += n;
                    if (c == 0 || ratioOf(lum[c], lum[b]) < kLowContrastRatio) {
                        lost += n;
                    }
                }
            }
        }
        if (!anyVisibleColour) {
            say(at, "the text's colour is 0, which is transparent: nothing of the text is drawn");
            return;
        }
        tellUnsetColours(at, colours);
        if (total == 0 || lost / total < kLostShare) {
            return;
        }
        colours.erase(0);
        const std::string which =
            colours.size() == 1 ? "colour " + entryList(colours) : "colours " + entryList(colours);
        say(at, "the text (" + which + ") can hardly be seen: against " +
                    str(std::lround(100.0 * lost / total)) +
                    "% of the picture behind the band its contrast is below 1.5:1 (luminance); "
                    "choose a colour that stands out from the picture there, or move the band");
    }

    // Text in a black entry that no pixel of the picture uses is text in an entry its palette
    // never set (a truecolour picture's kept entry with nowhere to take its colour from, a
    // number past the picture's colours): black on the picture, whatever was meant.
    std::array<bool, 256> inPicture{};
    bool inPictureKnown = false;

    void tellUnsetColours(std::size_t at, const std::set<unsigned>& colours) {
        if (!inPictureKnown) {
            for (const std::uint8_t p : copy.picturePixels) {
                inPicture[p] = true;
            }
            inPictureKnown = true;
        }
        std::set<unsigned> unset;
        for (const unsigned c : colours) {
            if (c != 0 && !inPicture[c] && dac[c * 3] == 0 && dac[c * 3 + 1] == 0 &&
                dac[c * 3 + 2] == 0) {
                unset.insert(c);
            }
        }
        if (!unset.empty()) {
            say(at, "the text is drawn in " +
                        std::string(unset.size() == 1 ? "colour " : "colours ") + entryList(unset) +
                        ", black, which no pixel of the picture uses: a palette entry left "
                        "unset? Give it a colour (palette.keep and palette.from for a "
                        "truecolour picture), or choose one the picture has");
        }
    }

    // --- cycling --------------------------------------------------------------------------

    void judgeCycle(std::size_t at, const std::string& text, const ScriptToken& t) {
        const unsigned channel = t.n[0];
        const std::vector<unsigned> entries = cycledEntries(copy, channel);
        if (entries.empty()) {
            return;
        }
        // A delay changes the pace and not the range, so it is no new use of the entries.
        if (t.command->id != ScriptCommandId::cycleDelay) {
            cycles.push_back({at, text, channel, entries});
        }
        // Judged with the palette of the moment, so colours that the script has set count before
        // it starts the cycling.
        const std::string problem = scrambledCycle(copy, dac.data(), channel);
        if (!problem.empty()) {
            say(at, text + ": " + problem);
        }
    }

    // Has to wait for the end of the reading: text drawn long after the command may still use the
    // entries. One used entry is enough for the cycling to show.
    void tellIdleCycles() {
        std::array<bool, 256> used{};
        for (std::uint8_t p : copy.picturePixels) {
            used[p] = true;
        }
        for (unsigned c : textColours) {
            used[c] = true;
        }
        for (const CycleUse& c : cycles) {
            if (std::none_of(c.entries.begin(), c.entries.end(),
                             [&used](unsigned e) { return used[e]; })) {
                say(c.at,
                    c.text + ": channel " + str(c.channel) + " cycles entries " +
                        rangeText(c.entries) +
                        ", which neither the picture nor the text uses: the cycling shows nothing");
            }
        }
    }

    // --- commands replaced before they show ------------------------------------------------

    std::set<unsigned> keysOf(const ScriptToken& t) const {
        std::set<unsigned> k;
        // A channel for the cycling commands alone; the other cases read the numbers in their own
        // sense.
        const unsigned ch = t.n[0];
        switch (t.command->id) {
            case ScriptCommandId::cycleChannel:
                for (unsigned i = 0; i < 4; ++i) {
                    k.insert(kKeyCycle + 4 * ch + i);
                }
                break;
            case ScriptCommandId::cycleFirst: k.insert(kKeyCycle + 4 * ch); break;
            case ScriptCommandId::cycleLast: k.insert(kKeyCycle + 4 * ch + 1); break;
            case ScriptCommandId::cycleMode: k.insert(kKeyCycle + 4 * ch + 2); break;
            case ScriptCommandId::cycleDelay: k.insert(kKeyCycle + 4 * ch + 3); break;
            case ScriptCommandId::paletteColour: k.insert(kKeyDac + (t.n[0] & 0xFF)); break;
            case ScriptCommandId::paletteRestore:
                // Stops at the last entry of the palette: from 250 with a count of 10 it gives the
                // six keys for 250 to 255.
                for (unsigned e = t.n[0] & 0xFF, i = 0; i < t.n[1] && e < 256; ++i, ++e) {
                    k.insert(kKeyDac + e);
                }
                break;
            // Font, double and speed each set the glyph's top again, as command() does for them,
            // so they replace an earlier offset as well as their own setting.
            case ScriptCommandId::textFont: k = {kKeyFont, kKeyGlyphTop}; break;
            case ScriptCommandId::textDouble: k = {kKeyDouble, kKeyGlyphTop}; break;
            case ScriptCommandId::textSpeed: k = {kKeySpeed, kKeyGlyphTop}; break;
            // All three write the text's colours and share a key, so any of them replaces any
            // other.
            case ScriptCommandId::textColour:
            case ScriptCommandId::textGradientRun:
            case ScriptCommandId::textGradientList: k.insert(kKeyColours); break;
            case ScriptCommandId::textBounce: k.insert(kKeyBounce); break;
            case ScriptCommandId::textLeft: k.insert(kKeyLeft); break;
            case ScriptCommandId::textRight: k.insert(kKeyRight); break;
            case ScriptCommandId::textTop: k.insert(kKeyTop); break;
            case ScriptCommandId::textBottom: k.insert(kKeyBottom); break;
            case ScriptCommandId::textMask: k.insert(kKeyMask); break;
            case ScriptCommandId::textOffset: k.insert(kKeyGlyphTop); break;
            case ScriptCommandId::screenBlank: k.insert(kKeyScreen); break;
            // These set nothing that a later command could replace, and without keys they do not
            // join the list.
            case ScriptCommandId::music:
            case ScriptCommandId::screenWait: break;
        }
        return k;
    }

    void replaceSettings(const ScriptToken& t, std::size_t at, const std::string& text) {
        const ScriptCommandId id = t.command->id;
        // Commands that read what an earlier one left: it has taken effect.
        const bool turns = id == ScriptCommandId::textBounce && t.n[0] == 3;
        const bool cornerColour = id == ScriptCommandId::textGradientList && t.n[0] >= 4;
        // Must come before the keys are taken away further down, or the commands built upon here
        // would be reported as replaced.
        std::erase_if(pending, [&](const Pending& p) {
            return (turns && p.keys.count(kKeyBounce) != 0) ||
                   (cornerColour && (p.id == ScriptCommandId::textGradientRun ||
                                     p.id == ScriptCommandId::textGradientList));
        });
        if (id == ScriptCommandId::screenWait) {
            // Time passes: the palette and the screen show what they were set to.
            std::erase_if(pending, [](const Pending& p) {
                return std::any_of(p.keys.begin(), p.keys.end(), showsAtOnce);
            });
            return;
        }
        const std::set<unsigned> keys = keysOf(t);
        if (keys.empty()) {
            return;
        }
        const bool setsFontUp = id == ScriptCommandId::textFont ||
                                id == ScriptCommandId::textDouble ||
                                id == ScriptCommandId::textSpeed;
        // A command is reported when its last key goes. One that sets all of channel 1 holds the
        // keys 4 to 7; a later change of the first entry takes key 4, and the command stays in the
        // list for the other three.
        std::erase_if(pending, [&](Pending& p) {
            for (unsigned k : keys) {
                p.keys.erase(k);
            }
            if (!p.keys.empty()) {
                return false;
            }
            if (p.id == ScriptCommandId::textOffset && setsFontUp) {
                say(p.at, p.text + " never takes effect: " + text + " at " + placeOf(at) +
                              " sets the font up again, which centres the glyph, before the next "
                              "character is drawn");
            } else {
                say(p.at, p.text + " never takes effect: " + text + " at " + placeOf(at) +
                              " replaces it before the next character is drawn");
            }
            return true;
        });
        // Added after the sweep, which would otherwise take the command's own keys from it.
        pending.push_back({at, text, id, keys});
    }

    void maskCheck(std::size_t at, const std::string& text) {
        std::set<unsigned> colours;
        for (const Le16& m : copy.maskColours) {
            // Pixels are bytes, so a mask entry of 256 or more matches none of them and hides
            // nothing.
            if (m.get() < 256) {
                colours.insert(m.get());
            }
        }
        // No colour is masked, so the command asks for nothing that the picture could fail to
        // give.
        if (colours.empty()) {
            return;
        }
        for (std::uint8_t p : copy.picturePixels) {
            if (colours.count(p) != 0) {
                return;
            }
        }
        say(at, text + ": the picture has none of the colours " + entryList(colours) +
                    ", so the text passes behind nothing");
    }

    // --- the reading ----------------------------------------------------------------------

    void command(const ScriptToken& t, const ScriptTrace& tr) {
        const std::string text = written(tr.start, std::size_t{tr.close} + 1);
        const std::size_t at = tr.start;
        // Comes first because the checks below look at the copy as the command leaves it. A
        // command that is not applied is not judged either.
        if (!applyCommandSettings(copy, t)) {
            return;
        }
        const ScriptCommandId id = t.command->id;
        switch (id) {
            case ScriptCommandId::textGradientRun:
            case ScriptCommandId::textGradientList: fillColourMap(copy, t.n[0]); break;
            case ScriptCommandId::textFont:
            case ScriptCommandId::textDouble:
            case ScriptCommandId::textSpeed:
                // Each of these can alter the height the text is drawn at, so the glyph is centred
                // anew, which undoes an earlier offset.
                copy.glyphTop.set(centredGlyphTop(drawnFontHeight(copy)));
                break;
            case ScriptCommandId::paletteColour: {
                const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(t.n[1] & 0xFF),
                                             static_cast<std::uint8_t>(t.n[2] & 0xFF),
                                             static_cast<std::uint8_t>(t.n[3] & 0xFF)};
                setDac(t.n[0] & 0xFF, rgb);
                break;
            }
            case ScriptCommandId::paletteRestore:
                for (unsigned e = t.n[0] & 0xFF, i = 0; i < t.n[1] && e < 256; ++i, ++e) {
                    setDac(e, copy.picturePalette + e * 3);
                }
                break;
            case ScriptCommandId::textMask: maskCheck(at, text); break;
            case ScriptCommandId::textTop:
            // Kept until the end, for a later command may still set the band moving and give the
            // limits their effect.
            case ScriptCommandId::textBottom: bounceLimits.emplace_back(at, text); break;
            default: break;
        }
        if (copy.bounceMode != kBounceFixed) {
            bandMoves = true;
        }
        // Relies on the order of ScriptCommandId: the cycling commands stand at its start, up to
        // cycleLast. The channel is checked here because judgeCycle uses it as an index.
        if (id <= ScriptCommandId::cycleLast && t.n[0] < kCycleChannels) {
            judgeCycle(at, text, t);
        }
        // Any other command may change the look. Setting the mark too often does no harm, since
        // judgeLook knows the looks it has judged.
        if (id != ScriptCommandId::music && id != ScriptCommandId::screenWait &&
            id != ScriptCommandId::screenBlank) {
            lookChanged = true;
        }
        replaceSettings(t, at, text);
    }

    void run() {
        // Fills the palette and its luminances before the first token, for the first character may
        // already be judged.
        for (unsigned e = 0; e < 256; ++e) {
            setDac(e, copy.picturePalette + e * 3);
        }
        bandMoves = copy.bounceMode != kBounceFixed;
        copy.textPos.set(0xFFFF);
        ScriptTrace tr;
        for (;;) {
            const ScriptToken t = readToken(copy, &tr);
            if (t.kind == ScriptTokenKind::end) {
                break;
            }
            if (t.kind == ScriptTokenKind::drawn) {
                // glyphShows must be called for each character, whether or not the look has
                // changed, since it also collects the missing glyphs. A blank leaves `lookChanged`
                // set, so the judging falls to the next character that can be seen.
                if (glyphShows(t.c, tr.start) && lookChanged) {
                    judgeLook(tr.start);
                }
                // Whatever was set before this character is in force for it, even if it is a
                // blank, so none of it can be called replaced any more.
                pending.clear();
            } else if (t.kind == ScriptTokenKind::command) {
                command(t, tr);
            }
        }
        tellBlankGlyphs();
        tellIdleCycles();
        if (!bandMoves) {
            for (const auto& [at, text] : bounceLimits) {
                say(at, text +
                            " never takes effect: the band never moves (set it moving with [Tw 0], "
                            "[Tw 1] or [Tw 3])");
            }
        }
    }
};

}  // namespace

// A rotation shows as movement when the range's colours follow each other (a ramp, a wheel of
// hues); colours in no order flicker, and on a picture that uses them for colours of its own
// (a quantised picture's entries lie in no order) the picture scrambles.
std::string scrambledCycle(const ShowImage& image, const std::uint8_t* palette,
                           std::size_t channel) {
    const std::vector<unsigned> entries = cycledEntries(image, channel);
    const std::size_t n = entries.size();
    // Two colours have one way round, so no order could be better or worse.
    if (n < 3) {
        return {};
    }
    auto colour = [&](std::size_t i) { return palette + entries[i] * 3; };
    // The length of the way through the colours in their own order. The remainder leads the last
    // one back to the first, as the rotation does.
    double inOrder = 0;
    for (std::size_t i = 0; i < n; ++i) {
        inOrder += distance(colour(i), colour((i + 1) % n));
    }
    // The shortest way round the same colours, as near as a greedy tour finds it.
    std::vector<bool> visited(n, false);
    // From the first colour the tour goes on to the nearest one not yet visited, and so on. With
    // the reds 0, 40, 20, 60 it goes 0, 20, 40, 60.
    std::size_t here = 0;
    visited[0] = true;
    double tour = 0;
    for (std::size_t step = 1; step < n; ++step) {
        // n is no valid index and means that no candidate has been found yet.
        std::size_t best = n;
        double bestDistance = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double d = visited[j] ? 0 : distance(colour(here), colour(j));
            if (!visited[j] && (best == n || d < bestDistance)) {
                best = j;
                bestDistance = d;
            }
        }
        visited[best] = true;
        tour += bestDistance;
        here = best;
    }
    // Back to the start, so that both lengths measure a closed round and can be compared.
    tour += distance(colour(here), colour(0));
    // Ramps and wheels go round within a few percent of the shortest way; a quantised
    // picture's entries take 1.4 to 2.7 times as long.
    constexpr double kUnordered = 1.3;
    constexpr double kSlightStep = 8.0;  // DAC steps between neighbours: below, flicker is slight
    // For the reds 0, 40, 20, 60 the order takes 40 + 20 + 40 + 60 = 160 and the tour 120. The
    // mean step of 40 is above 8 and 160 is above 1.3 * 120 = 156, so they count as unordered;
    // laid out as 0, 20, 40, 60 they take 120 and pass.
    if (inOrder / static_cast<double>(n) < kSlightStep ||
        inOrder < kUnordered * std::max(tour, 1.0)) {
        return {};
    }
    std::array<bool, 256> inRange{};
    for (const unsigned e : entries) {
        inRange[e] = true;
    }
    // Disorder matters where the picture shows it. A range that no pixel uses is let through, even
    // if its colours are jumbled.
    const auto pixels =
        std::count_if(std::begin(image.picturePixels), std::end(image.picturePixels),
                      [&inRange](std::uint8_t p) { return inRange[p]; });
    if (pixels == 0) {
        return {};
    }
    return "channel " + str(static_cast<long>(channel)) + " cycles entries " + rangeText(entries) +
           ", which the picture uses for colours in no order (" + str(pixels) +
           " pixels): they will flicker rather than flow. Cycle a range laid out as a ramp, or "
           "give "
           "a picture whose palette sets those entries aside";
}

// Takes two colours of three 6-bit DAC values each, in red, green, blue order; the result is at
// least 1.
double contrastRatio(const std::uint8_t* a, const std::uint8_t* b) {
    return ratioOf(luminance(a), luminance(b));
}

std::vector<Diagnostic> lintScriptEffects(const ShowImage& image,
                                          std::span<const SourcePos> positions,
                                          const std::string& file) {
    // The reading rewrites settings, colour map and positions, so it works on its own image and
    // the caller's stays as it was.
    auto copy = std::make_unique<ShowImage>(image);
    // The font set-up the show makes before its first frame.
    copy->glyphTop.set(centredGlyphTop(drawnFontHeight(*copy)));
    Effects effects(*copy, positions, file);
    effects.run();
    // Needed because the checks made at the end point back to early places. The sort is stable, so
    // messages for the same place keep the order in which they arose.
    std::stable_sort(effects.out.begin(), effects.out.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return std::move(effects.out);
}

}  // namespace marquee
