#include "author/check.h"

#include <algorithm>

#include "scroll/script_reader.h"

namespace marquee {

std::vector<FieldProblem> checkFields(const ShowImage& s) {
    std::vector<FieldProblem> out;
    auto bad = [&](const char* field, std::string message) {
        out.push_back({field, true, std::string(field) + ": " + std::move(message)});
    };
    auto range = [&](const char* field, long v, long lo, long hi) {
        if (v < lo || v > hi)
            bad(field, std::to_string(v) + " is outside " + std::to_string(lo) + "-" + std::to_string(hi));
    };
    range("textEffect", s.textEffect, 0, 3);
    range("openTransition", s.openTransition, 0, 9);
    range("closeTransition", s.closeTransition, 0, 10);
    for (std::size_t c = 0; c < kCycleChannels; ++c) {
        if (s.cycleMode[c] != 2 && s.cycleFirst[c] == s.cycleLast[c])
            bad("cycleFirst", "channel " + std::to_string(c) + " cycles, but its first entry " +
                                  std::to_string(s.cycleFirst[c]) + " is also its last");
    }
    const unsigned events = s.tuneHeaderCount();
    if (events > kTuneCapacity) {
        bad("tuneHeader", "the tune has " + std::to_string(events) + " events; the show holds at most 2491");
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(events, kTuneCapacity); ++i) {
        const TuneEvent e = tuneEventAt(s, i);
        std::string what;
        if (e.octave > 8) what = "octave " + std::to_string(e.octave) + " is outside 0-8";
        else if (e.articulation > 10) what = "articulation " + std::to_string(e.articulation) + " is outside 0-10";
        else if (e.duration >= 48 * 256) what = "duration " + std::to_string(e.duration) + " is not below 12288";
        if (!what.empty()) bad("tuneEvents", "event " + std::to_string(i + 1) + ": " + what);
    }
    if (s.musicOn != 0 && events == 0) bad("musicOn", "the tune is switched on but has no events");
    const unsigned bandY = s.bandY.get();
    const bool moving = s.bounceMode != 4;
    if (bandY > 166) bad("bandY", std::to_string(bandY) + " puts the band's 34 rows below the screen (at most 166)");
    if (moving && bandY < 1) bad("bandY", "a moving band starts on a row from 1 to 166");
    if (moving && s.bandBottom.get() > 167)
        bad("bandBottom", std::to_string(s.bandBottom.get()) + " lets a moving band leave the screen (at most 167)");
    if (!(s.bandLeft.get() < s.bandRight.get() && s.bandRight.get() <= 320))
        bad("bandRight", "columns " + std::to_string(s.bandLeft.get()) + " to " + std::to_string(s.bandRight.get()) +
                             " need bandLeft < bandRight <= 320");
    const unsigned speed = s.scrollSpeed.get();
    if (speed != 2 && speed != 4 && speed != 8) bad("scrollSpeed", std::to_string(speed) + " is none of 2, 4, 8");
    for (unsigned sp : {2u, 4u, 8u}) {
        if (s.scrollWordsTable[sp / 2].get() != (328 - sp) / 2)
            bad("scrollWordsTable", "the entry for speed " + std::to_string(sp) + " must be " +
                                        std::to_string((328 - sp) / 2));
    }
    range("fontNumber", s.fontNumber, 0, 7);
    for (unsigned f = 0; f < 8; ++f) {
        const unsigned sel = s.fontRomSelect[f].get() & 0xFF;
        const unsigned h = s.fontHeights[f].get();
        const std::string which = "font " + std::to_string(f);
        if (sel == 0) {
            if (f < 3) bad("fontRomSelect", which + " cannot be a custom font (only 3-7 have slots)");
            else if (h < 1 || h > 16) bad("fontHeights", which + ": a custom font's height " + std::to_string(h) + " is outside 1-16");
        } else {
            const unsigned romHeight = sel == 3 ? 8 : sel == 2 ? 14 : sel == 6 ? 16 : 0;
            if (romHeight == 0) bad("fontRomSelect", which + ": selector " + std::to_string(sel) + " is none of 2, 3, 6 (the adapter's fonts) or 0 (custom)");
            else if (h != romHeight) bad("fontHeights", which + ": height " + std::to_string(h) + " is not the adapter font's " + std::to_string(romHeight));
        }
    }
    if (s.fontNumber < 8) {
        const unsigned h = s.fontHeights[s.fontNumber].get() * (s.doubleHeight ? 2 : 1);
        if (h > 32) bad("doubleHeight", "font " + std::to_string(s.fontNumber) + " is " + std::to_string(h) + " rows high doubled; at most 32");
    }
    for (unsigned p = 0; p < 9; ++p) {
        if (s.gradientPatternRef[p].get() > 65536 - 256)
            bad("gradientPatternRef", "pattern " + std::to_string(p) + "'s block runs past the first 65536 bytes");
    }
    for (unsigned a = 0; a < 11; ++a) {
        if (s.articulationTenths[a].get() > 10) bad("articulationTenths", "entry " + std::to_string(a) + " is above 10");
    }
    if (s.textPos.get() != 0xFFFF && s.textPos.get() >= kScriptBytes)
        bad("textPos", "must be FFFFh (nothing read) or an index in the script");
    return out;
}

ScriptContext scriptContextOf(const ShowImage& s) {
    ScriptContext c;
    c.tuneEvents = std::min<unsigned>(s.tuneHeaderCount(), kTuneCapacity);
    c.fontNumber = s.fontNumber;
    c.doubleHeight = s.doubleHeight != 0;
    for (unsigned f = 0; f < 8; ++f) c.fontHeights[f] = s.fontHeights[f].get();
    c.bounceMode = s.bounceMode;
    c.bandLeft = s.bandLeft.get();
    c.bandRight = s.bandRight.get();
    c.bandBottom = s.bandBottom.get();
    for (unsigned p = 0; p < 9; ++p) c.gradientColours[p] = s.gradientColours[p];
    return c;
}

std::span<const std::uint8_t> scriptBytesOf(const ShowImage& s) {
    const std::span<const std::uint8_t> all(s.scriptText, kScriptBytes);
    const auto end = findEndMarker(s);
    return end ? all.first(*end + 5) : all;
}

}  // namespace marquee
