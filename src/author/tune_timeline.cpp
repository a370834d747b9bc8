/*
 * Lays notes and rests on the timer-tick grid. add() keeps the ideal end of the tune as a fraction
 * of ticks, rounds it to a whole tick and passes the distance from the last end to emit(), which
 * cuts it into events the player can hold. finish() comes last: it hands the events over, or
 * reports why there are none, and empties the store but not the counters.
 */
#include "author/tune_timeline.h"

#include <algorithm>
#include <cmath>

namespace marquee {

namespace {

// Far beyond what any tune block holds (2491 x 255 ticks), and still exact in a double.
constexpr double kTickCeiling = 1e15;

}  // namespace

std::string formatDiagnostic(std::string_view file, std::string_view severity,
                             const TuneDiagnostic& d) {
    std::string out(file);
    if (d.line > 0) {
        out += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
    }
    out += ": ";
    out += severity;
    out += ": ";
    out += d.message;
    return out;
}

void TuneTimeline::add(double seconds, std::uint8_t octave, std::uint8_t pitch,
                       std::uint8_t articulation) {
    // Written as a negated test so that NaN also becomes 0 and cannot spoil the running sum.
    if (!(seconds > 0.0)) {
        seconds = 0.0;
    }
    // Notes of 0.5 s are 9.103 ticks each: the first four end on ticks 9, 18, 27 and 36, the fifth
    // on 46, so it lasts 10.
    idealTicks_ = std::min(idealTicks_ + seconds * kTimerTicksPerSecond, kTickCeiling);
    const auto end = static_cast<std::uint64_t>(std::floor(idealTicks_ + 0.5));
    const bool note = pitch >= 1 && pitch <= 12;
    // The ideal end has already moved on, so the fraction left out here still counts towards the
    // next event.
    if (end <= ticks_) {
        if (note) {
            ++dropped_;
        }
        return;
    }
    const std::uint64_t n = end - ticks_;
    ticks_ = end;
    if (!note) {
        emit(n, 0, 0, 0);
    } else if (n <= kMaxEventTicks) {
        emit(n, octave, pitch, articulation);
    } else {
        // Longer than one event holds: the sounding share as whole notes, then silence,
        // divided as the player divides it.
        const std::uint64_t sounding = n * (10 - std::min<std::uint8_t>(articulation, 10)) / 10;
        // With 300 ticks and articulation 3, 210 ticks sound and 90 are silent. The note gets
        // articulation 0 because its gap is now a rest of its own.
        emit(sounding, octave, pitch, 0);
        emit(n - sounding, 0, 0, 0);
    }
}

void TuneTimeline::emit(std::uint64_t ticks, std::uint8_t octave, std::uint8_t pitch,
                        std::uint8_t articulation) {
    if (ticks == 0) {
        return;
    }
    // Rounded up: 600 ticks give 3 pieces of 255, 255 and 90.
    const std::uint64_t pieces = (ticks + kMaxEventTicks - 1) / kMaxEventTicks;
    // Counted before the cap below, so finish() can tell how many events were needed.
    count_ += pieces;
    for (std::uint64_t i = 0; i < pieces && events_.size() < kMaxTuneEvents; ++i) {
        const std::uint64_t t = i + 1 < pieces ? kMaxEventTicks : ticks - kMaxEventTicks * i;
        // At most 255 x 48 = 12240, which fits the 16-bit duration.
        events_.push_back({octave, pitch, articulation, static_cast<std::uint16_t>(t * 48)});
    }
}

void TuneTimeline::finish(TuneImport& result) {
    if (count_ > kMaxTuneEvents) {
        result.errors.push_back({0, 0,
                                 "the tune needs " + std::to_string(count_) +
                                     " events; a show holds at most " +
                                     std::to_string(kMaxTuneEvents)});
    } else if (count_ == 0 && result.errors.empty()) {
        // Reported only when no earlier error already explains the empty tune.
        result.errors.push_back({0, 0, "the tune has no notes or rests a timer tick long"});
    }
    if (result.errors.empty()) {
        result.events = std::move(events_);
    }
    events_.clear();
}

}  // namespace marquee
