/*
 * Checks a ShowImage against the rules for its fields and turns what it finds into diagnostics.
 * checkFields runs the field table's ranges and then the rules that tie fields together, all
 * appending to one FieldProblems list, so one run can report several faults. checkShow adds
 * warnings about palette cycling, places each problem at its manifest key when a build result is
 * given, and appends the findings of the two script lints. The image is only read.
 */
#include "author/check.h"

#include <algorithm>
#include <array>

#include "author/fields.h"
#include "author/script_effects.h"
#include "author/script_text.h"

namespace marquee {

namespace {

std::string str(long v) { return std::to_string(v); }

// The field name must match the manifest key, since checkShow finds the problem's line by it.
// Problems added here are errors, not warnings.
void bad(FieldProblems& out, const char* field, std::string what) {
    out.push_back({field, true, std::move(what)});
}

// Every field with a valid range of its own, element by element; an array's problems are
// told once, by its first bad entry and how many there are.
void checkRanges(const ShowImage& s, FieldProblems& out) {
    for (const FieldInfo& f : showFields()) {
        if (!f.hasRange()) {
            continue;
        }
        std::size_t badCount = 0, first = 0;
        long firstValue = 0;
        for (std::size_t i = 0; i < f.count; ++i) {
            const long v = readField(s.bytes(), f, i);
            if (v < f.validMin || v > f.validMax) {
                if (badCount++ == 0) {
                    first = i;
                    firstValue = v;
                }
            }
        }
        if (badCount == 0) {
            continue;
        }
        const std::string range = str(f.validMin) + "-" + str(f.validMax);
        std::string what;
        // Three bad bytes in picturePalette, the first being entry 5 with value 70, give "3
        // entries lie outside 0-63, the first entry 5 (70)".
        if (!f.array) {
            what = str(firstValue) + " is outside " + range;
        } else if (badCount == 1) {
            what = "entry " + str(static_cast<long>(first)) + " is " + str(firstValue) +
                   ", outside " + range;
        } else {
            what = str(static_cast<long>(badCount)) + " entries lie outside " + range +
                   ", the first entry " + str(static_cast<long>(first)) + " (" + str(firstValue) +
                   ")";
        }
        out.push_back({std::string(f.name), true, what});
    }
}

void checkTune(const ShowImage& s, FieldProblems& out) {
    const unsigned events = s.tuneHeaderCount();
    if (events > kTuneCapacity) {
        bad(out, "tuneHeader",
            "the tune has " + str(events) + " events; the show holds at most " +
                str(kTuneCapacity));
    }
    // The header's count may exceed the event table, so the walk stops at the capacity and does
    // not read past tuneEvents. Messages number events from 1, while array entries count from 0.
    for (std::size_t i = 0; i < std::min<std::size_t>(events, kTuneCapacity); ++i) {
        const TuneEvent e = tuneEventAt(s, i);
        const std::string what = tuneEventProblem(e.octave, e.articulation, e.duration);
        if (!what.empty()) {
            bad(out, "tuneEvents", "event " + str(static_cast<long>(i + 1)) + ": " + what);
        }
    }
}

constexpr std::array<std::uint16_t, 3> kScrollSpeeds = {2, 4, 8};

void checkSpeed(const ShowImage& s, FieldProblems& out) {
    const unsigned speed = s.scrollSpeed.get();
    if (std::find(kScrollSpeeds.begin(), kScrollSpeeds.end(), speed) == kScrollSpeeds.end()) {
        bad(out, "scrollSpeed", str(speed) + " is none of 2, 4, 8");
    }
    // The table is looked up at byte offset scrollSpeed, so speed sp has entry sp / 2.
    for (const unsigned sp : kScrollSpeeds) {
        const unsigned words = static_cast<unsigned>((kBandStride - sp) / 2);
        // The table is checked for all three speeds whatever scrollSpeed holds, so a wrong entry
        // shows up even when the stored speed does not use it.
        if (s.scrollWordsTable[sp / 2].get() != words) {
            bad(out, "scrollWordsTable",
                "the entry for speed " + str(sp) + " must be " + str(words));
        }
    }
}

// The adapter's fonts by their selector.
struct RomFont {
    unsigned selector;
    unsigned height;
};
constexpr RomFont kRomFonts[] = {{3, 8}, {2, 14}, {6, 16}};

void checkFonts(const ShowImage& s, FieldProblems& out) {
    for (unsigned f = 0; f < kFonts; ++f) {
        // Only the low byte of the selector counts: 0103h is taken as 3, and 0100h as 0, a custom
        // font.
        const unsigned sel = s.fontRomSelect[f].get() & 0xFF;
        const unsigned h = s.fontHeights[f].get();
        const std::string which = "font " + str(f);
        // A custom font may have any height from 1 to the maximum, an adapter font just one. The
        // continue below keeps selector 0 from being looked up in kRomFonts, where it would be
        // reported as unknown.
        if (sel == 0) {
            if (f < kFirstCustomFont) {
                bad(out, "fontRomSelect", which + " cannot be a custom font (only 3-7 have slots)");
            } else if (h < 1 || h > kMaxCustomFontHeight) {
                bad(out, "fontHeights",
                    which + ": a custom font's height " + str(h) + " is outside 1-" +
                        str(kMaxCustomFontHeight));
            }
            continue;
        }
        const auto* rom = std::find_if(std::begin(kRomFonts), std::end(kRomFonts),
                                       [sel](const RomFont& r) { return r.selector == sel; });
        if (rom == std::end(kRomFonts)) {
            bad(out, "fontRomSelect",
                which + ": selector " + str(sel) +
                    " is none of 2, 3, 6 (the adapter's fonts) or 0 (custom)");
        } else if (h != rom->height) {
            bad(out, "fontHeights",
                which + ": height " + str(h) + " is not the adapter font's " + str(rom->height));
        }
    }
}

}  // namespace

// The tests stop at the first fault, in the order octave, articulation, duration, so an event with
// several faults gives one message.
std::string tuneEventProblem(unsigned octave, unsigned articulation, unsigned duration) {
    if (octave >= kOctaves) {
        return "octave " + str(octave) + " is outside 0-" + str(kOctaves - 1);
    }
    if (articulation >= kArticulations) {
        return "articulation " + str(articulation) + " is outside 0-" + str(kArticulations - 1);
    }
    if (duration >= kDurationLimit) {
        return "duration " + str(duration) + " is not below " + str(kDurationLimit);
    }
    return {};
}

unsigned drawnFontHeight(const ShowImage& s) {
    // The clamp keeps the index inside fontHeights when fontNumber is out of range, which
    // checkRanges reports on its own. A 14-row font gives 28 at double height.
    const unsigned f = std::min<unsigned>(s.fontNumber, kFonts - 1);
    return s.fontHeights[f].get() * (s.doubleHeight != 0 ? 2u : 1u);
}

// A last entry below the first is accepted, since the range then wraps past 255; equal ends are
// the fault. A channel number beyond the table adds no problem.
void checkCycleChannel(const ShowImage& s, std::size_t c, FieldProblems& out) {
    constexpr std::uint8_t kOff = 2;
    if (c < kCycleChannels && s.cycleMode[c] != kOff && s.cycleFirst[c] == s.cycleLast[c]) {
        bad(out, "cycleFirst",
            "channel " + str(static_cast<long>(c)) + " cycles, but its first entry " +
                str(s.cycleFirst[c]) + " is also its last");
    }
}

void checkMusic(const ShowImage& s, FieldProblems& out) {
    if (s.musicOn != 0 && s.tuneHeaderCount() == 0) {
        bad(out, "musicOn", "the tune is switched on but has no events");
    }
}

void checkBandRows(const ShowImage& s, FieldProblems& out) {
    constexpr std::uint8_t kFixed = 4;
    // Both rules concern motion, so a fixed band is exempt: bandY 0 passes the field table's range
    // and is a fault only for a band that moves.
    if (s.bounceMode == kFixed) {
        return;
    }
    if (s.bandY.get() < 1) {
        bad(out, "bandY", "a moving band starts on a row from 1 to " + str(kLowestBandY));
    }
    if (s.bandBottom.get() > kLowestMovingBandBottom) {
        bad(out, "bandBottom",
            str(s.bandBottom.get()) + " lets a moving band leave the screen (at most " +
                str(kLowestMovingBandBottom) + ")");
    }
}

void checkBandColumns(const ShowImage& s, FieldProblems& out) {
    // bandRight is exclusive, so it may equal the screen width, but not bandLeft, which would
    // leave no column.
    if (!(s.bandLeft.get() < s.bandRight.get() && s.bandRight.get() <= kScreenWidth)) {
        bad(out, "bandRight",
            "columns " + str(s.bandLeft.get()) + " to " + str(s.bandRight.get()) +
                " need bandLeft < bandRight <= " + str(kScreenWidth));
    }
}

void checkFontHeight(const ShowImage& s, FieldProblems& out) {
    // A bad fontNumber is left to checkRanges; drawnFontHeight would clamp it, and the message
    // would pair it with another font's height.
    if (s.fontNumber < kFonts && drawnFontHeight(s) > kColourMapRows) {
        bad(out, "doubleHeight",
            "font " + str(s.fontNumber) + " is " + str(drawnFontHeight(s)) +
                " rows high doubled; at most " + str(kColourMapRows));
    }
}

// checkFields does not run this rule; glyphTop is set by the font set-up and by [Tv].
void checkGlyphOffset(const ShowImage& s, FieldProblems& out) {
    const unsigned h = drawnFontHeight(s);
    // The height test must come first: the numbers are unsigned, and a taller glyph would make the
    // subtraction wrap to a huge limit. In a cell of 32 rows, a 14-row glyph may start at row 18
    // at most.
    if (h <= kColourMapRows && s.glyphTop.get() > kColourMapRows - h) {
        bad(out, "glyphTop",
            str(s.glyphTop.get()) + " puts the glyph's " + str(h) + " rows past the " +
                str(kColourMapRows) + " of the cell (at most " + str(kColourMapRows - h) + ")");
    }
}

FieldProblems checkFields(const ShowImage& s) {
    FieldProblems out;
    checkRanges(s, out);
    for (std::size_t c = 0; c < kCycleChannels; ++c) {
        checkCycleChannel(s, c, out);
    }
    checkTune(s, out);
    checkMusic(s, out);
    checkBandRows(s, out);
    checkBandColumns(s, out);
    checkSpeed(s, out);
    checkFonts(s, out);
    checkFontHeight(s, out);
    if (s.textPos.get() != 0xFFFF && s.textPos.get() >= kScriptBytes) {
        bad(out, "textPos", "must be FFFFh (nothing read) or an index in the script");
    }
    return out;
}

std::vector<Diagnostic> checkShow(const ShowImage& image, const std::string& file,
                                  const BuildResult* built) {
    std::vector<Diagnostic> out;
    FieldProblems problems = checkFields(image);
    for (std::size_t c = 0; c < kCycleChannels; ++c) {
        const std::string scrambled = scrambledCycle(image, image.picturePalette, c);
        if (!scrambled.empty()) {
            problems.push_back({"cycleFirst", false, "as stored, " + scrambled});
        }
    }
    for (const auto& p : problems) {
        // Without a build result, or without a key for the field, the position stays 0 and the
        // message is about the whole file.
        SourcePos at{0, 0};
        if (built) {
            const auto it = built->keys.find(p.field);
            if (it != built->keys.end()) {
                at = it->second;
            }
        }
        out.push_back({file, at.line, at.line ? at.column : 0, p.error, p.message()});
    }
    // The positions refer to a separate script file, so they are passed only when there is one.
    // The span borrows built->scriptPositions, which must stay unchanged until both lints return.
    const bool fromFile = built && !built->scriptFile.empty();
    const std::span<const SourcePos> positions =
        fromFile ? std::span<const SourcePos>(built->scriptPositions)
                 : std::span<const SourcePos>();
    const std::string scriptName = fromFile ? built->scriptFile : file + "[scriptText]";
    auto lint = lintScript(image, positions, scriptName);
    out.insert(out.end(), lint.begin(), lint.end());
    auto effects = lintScriptEffects(image, positions, scriptName);
    out.insert(out.end(), effects.begin(), effects.end());
    return out;
}

}  // namespace marquee
