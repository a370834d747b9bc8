/*
 * Collects the palette entries a show refers to by number, by replaying its script on a private
 * copy. The cycling ranges stored in the image go in first; then tokens are read to the end, and
 * each accepted command changes the copy before its effect is counted. Colours for text wait in a
 * pending set and join the result only when a character is drawn.
 */
#include "author/palette_use.h"

#include <algorithm>
#include <memory>

#include "scroll/script_reader.h"

namespace marquee {

namespace {

// Walks upward from first and wraps after 255, so 250 to 3 gives 250-255 and 0-3. The test comes
// after the set: equal ends give one entry, and a range of all 256 still stops.
void addRange(std::bitset<256>& out, std::uint8_t first, std::uint8_t last) {
    for (unsigned e = first;; e = (e + 1) & 0xFF) {
        out.set(e);
        if (e == last) {
            break;
        }
    }
}

void addChannel(std::bitset<256>& out, const ShowImage& image, std::size_t ch) {
    // Off, or over a single entry: it moves nothing.
    if (image.cycleMode[ch] != 2 && image.cycleFirst[ch] != image.cycleLast[ch]) {
        addRange(out, image.cycleFirst[ch], image.cycleLast[ch]);
    }
}

void addColourMap(std::bitset<256>& out, const std::uint8_t* map) {
    for (std::size_t i = 0; i < kColourMapRows * kGlyphColumnWidth; ++i) {
        out.set(map[i]);
    }
}

}  // namespace

std::bitset<256> paletteEntriesInUse(const ShowImage& image) {
    std::bitset<256> used;
    for (std::size_t ch = 0; ch < kCycleChannels; ++ch) {
        addChannel(used, image, ch);
    }
    // A colour map counts once a character is drawn in it. The text starts again after its
    // end in the colours it ended with, so those count for what came before the first colour
    // command too.
    std::bitset<256> current;
    addColourMap(current, image.colourMap);
    bool coloured = false;
    bool drawnUncoloured = false;
    // applyCommandSettings changes the image it works on, and the caller's is const.
    auto copy = std::make_unique<ShowImage>(image);
    copy->textPos.set(0xFFFF);
    for (;;) {
        const ScriptToken t = readToken(*copy);
        if (t.kind == ScriptTokenKind::end) {
            break;
        }
        if (t.kind == ScriptTokenKind::drawn) {
            used |= current;
            drawnUncoloured = drawnUncoloured || !coloured;
            continue;
        }
        // Arguments serve as indices below, so a command that is not accepted must leave here.
        if (t.kind != ScriptTokenKind::command || !applyCommandSettings(*copy, t)) {
            continue;
        }
        const auto low = [&t](std::size_t i) { return static_cast<std::uint8_t>(t.n[i] & 0xFF); };
        switch (t.command->id) {
            case ScriptCommandId::cycleChannel:
            case ScriptCommandId::cycleFirst:
            case ScriptCommandId::cycleLast:
            case ScriptCommandId::cycleMode: addChannel(used, *copy, t.n[0]); break;
            case ScriptCommandId::textColour:
                current.reset();
                current.set(low(0));
                coloured = true;
                break;
            case ScriptCommandId::textGradientRun:
            case ScriptCommandId::textGradientList: {
                // The map the show builds: each cell the colour-list entry its pattern names.
                const std::size_t ref = copy->gradientPatternRef[t.n[0]].get();
                // The pattern is 256 bytes long; one that would run past the image is passed over,
                // and the text colours stay as they were.
                if (ref + 256 <= kShowImageBytes) {
                    std::uint8_t map[kColourMapRows * kGlyphColumnWidth];
                    for (std::size_t i = 0; i < sizeof map; ++i) {
                        map[i] = copy->paletteWork[copy->bytes()[ref + i]];
                    }
                    current.reset();
                    addColourMap(current, map);
                    coloured = true;
                }
                break;
            }
            case ScriptCommandId::paletteColour: used.set(low(0)); break;
            case ScriptCommandId::paletteRestore:
                if (t.n[1] > 0) {
                    // Unlike a cycling range this one stops at 255: start 250 with count 10 gives
                    // 259, cut to 255, so 250-255.
                    const unsigned last = std::min(255u, low(0) + t.n[1] - 1u);
                    addRange(used, low(0), static_cast<std::uint8_t>(last));
                }
                break;
            default: break;
        }
    }
    // With no colour command at all, the pending set is still the stored map, already counted, and
    // this adds nothing.
    if (drawnUncoloured) {
        used |= current;
    }
    return used;
}

std::string formatEntries(const std::bitset<256>& entries) {
    std::string out;
    for (unsigned e = 0; e < 256; ++e) {
        if (!entries[e]) {
            continue;
        }
        unsigned last = e;
        while (last + 1 < 256 && entries[last + 1]) {
            ++last;
        }
        if (!out.empty()) {
            out += ", ";
        }
        out += std::to_string(e);
        if (last > e) {
            out += "-" + std::to_string(last);
        }
        // The loop's own increment then goes on behind the run. Entries 5 and 6 come out as "5-6",
        // and an empty set as an empty string.
        e = last;
    }
    return out;
}

}  // namespace marquee
