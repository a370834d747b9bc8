// Captions of a show's text: a WebVTT cue for each piece of the script's text (the characters
// between two commands) while it is in view in the band, timed in the show's emulated time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "author/script_timeline.h"

namespace marquee {

struct Caption {
    std::string text;
    std::uint64_t firstFrame;  // the first frame that shows some of it (from 1)
    std::uint64_t endFrame;    // the frame after the last that shows some; 0: still in view
};

// The pieces of `timeline` as the band shows them between its clip columns.
std::vector<Caption> captionsOf(const ScriptTimeline& timeline);

// WebVTT of the captions: `frameSeconds[i]` is when frame i + 1 was shown, `startSeconds` the
// time the video starts at, `endSeconds` the end of the show (for text still in view).
std::string webVtt(std::span<const Caption> captions, std::span<const double> frameSeconds,
                   double startSeconds, double endSeconds);

}  // namespace marquee
