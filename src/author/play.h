// Tunes written in the BASIC PLAY language (.mml, .play), read into tune events.
//
// Notes A-G with # or + (sharp) and - (flat), an optional length 1-64 and dots (each dot makes
// the note 3/2 as long); O0-O6, < and > (kept within 0-6); L1-L64; T32-T255 (quarter notes a
// minute); P1-P64 with dots (a pause); N0-N84 (0 a rest, 37 middle C) with dots; MN (7/8 of
// the note sounds), ML (all), MS (3/4); MF and MB are accepted and change nothing. Defaults:
// T120 L4 O4 MN. Letters may be upper or lower case, blanks and line breaks are ignored, and
// a ' starts a comment that runs to the end of the line.
//
// The octaves are matched by frequency: BASIC's A of 440 Hz (O3 A, N46) is the tune's A of
// 440 Hz. Each note ends on the timer tick nearest to its ideal end, so the tempo holds over
// a long tune; a note that comes to no tick at all is left out, as BASIC itself skips such
// notes, with a warning.
#pragma once

#include <cstdint>
#include <span>

#include "author/tune_timeline.h"

namespace marquee {

// Errors and warnings carry the line and column (from 1) where they arise.
TuneImport parsePlay(std::span<const std::uint8_t> text);

}  // namespace marquee
