// Standard MIDI Files (formats 0 and 1) read into tune events.
//
// One track or channel is taken and reduced to one voice: at each moment the highest note
// sounding, a note starting anew wherever that highest key is struck again, and rests where
// nothing sounds (also before the first note and up to the end of the track). Tempo changes
// from every track apply (120 beats a minute until the first), and SMPTE divisions count
// real time. Each event ends on the timer tick nearest to its ideal end, so the tune keeps
// its tempo; notes that come to no tick are left out with a warning. Notes below the
// speaker's lowest C (33 Hz, MIDI key 24) move up by octaves, with a warning.
#pragma once

#include <cstdint>
#include <span>

#include "author/tune_timeline.h"

namespace marquee {

struct MidiSelection {
    // 1 for the first MTrk chunk; 0 to choose: the tracks with notes on the chosen channel,
    // or when no channel is chosen either, the first track with notes.
    unsigned track = 0;
    // 1-16; 0 for every channel of a chosen track, or, when no track is chosen, the channel
    // of the first note of the first track with notes (channel 10, the drums, only when
    // nothing else plays).
    unsigned channel = 0;
};

// Errors name the track and the byte offset in the file where they arise.
TuneImport parseMidi(std::span<const std::uint8_t> bytes, const MidiSelection& selection = {});

}  // namespace marquee
