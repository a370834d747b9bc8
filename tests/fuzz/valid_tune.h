// What a tune reader accepts must be a valid tune: events within their ranges, as many as a
// show holds, at least one.
#pragma once

#include <cstdlib>

#include "author/tune_timeline.h"

inline void requireValidTune(const marquee::TuneImport& tune) {
    if (!tune.errors.empty()) {
        return;
    }
    if (tune.events.empty() || tune.events.size() > marquee::kMaxTuneEvents) {
        std::abort();
    }
    for (const auto& e : tune.events) {
        if (e.octave > 8 || e.pitch > 12 || e.articulation > 10 || e.duration >= 48 * 256) {
            std::abort();
        }
    }
}
