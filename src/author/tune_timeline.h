// What the tune readers (PLAY text, MIDI) give back, and the grid they share: notes of any
// length laid on the 18.2 Hz timer tick, so that a long tune keeps its tempo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "author/event_list.h"

namespace marquee {

// The most events a show's tune block holds.
inline constexpr std::size_t kMaxTuneEvents = 2491;
// The timer tick: 1193182 / 65536 a second.
inline constexpr double kTimerTicksPerSecond = 1193182.0 / 65536.0;
// An event lasts at most 255 ticks (its duration stays below 48 x 256).
inline constexpr std::uint64_t kMaxEventTicks = 255;

struct TuneDiagnostic {
    unsigned line = 0;  // 0: not tied to a place in a text
    unsigned column = 0;
    std::string message;
};

struct TuneImport {
    // Valid only when `errors` is empty.
    std::vector<EventListEntry> events;
    std::vector<TuneDiagnostic> errors;
    std::vector<TuneDiagnostic> warnings;
};

// "FILE:LINE:COL: SEVERITY: message", or "FILE: SEVERITY: message" without a place.
std::string formatDiagnostic(std::string_view file, std::string_view severity,
                             const TuneDiagnostic& diagnostic);

// How many ticks the player gives an event: duration / 48, and at least one.
inline std::uint64_t playedTicks(const EventListEntry& e) {
    return e.duration / 48 == 0 ? 1 : e.duration / 48;
}

// Lays notes and rests end to end on the tick grid. Each event ends on the tick nearest to its
// ideal end, so the rounding of one event is paid back by the next and the tune never drifts
// by half a tick or more. Events that come to no tick at all are left out (counted in
// `droppedNotes`); events longer than 255 ticks become several. Only the first
// kMaxTuneEvents are kept, but every event is counted, so a caller can say how many a tune
// would need.
class TuneTimeline {
public:
    // A note of `seconds` (octave 0-8, pitch 1-12) that sounds for (10 - articulation) tenths,
    // or a rest (pitch 0).
    void add(double seconds, std::uint8_t octave, std::uint8_t pitch, std::uint8_t articulation);

    std::uint64_t eventCount() const { return count_; }
    std::uint64_t droppedNotes() const { return dropped_; }
    std::uint64_t ticks() const { return ticks_; }
    // The events, or an error saying how many would be needed when they do not fit a show.
    void finish(TuneImport& result);

private:
    void emit(std::uint64_t ticks, std::uint8_t octave, std::uint8_t pitch,
              std::uint8_t articulation);

    double idealTicks_ = 0.0;
    std::uint64_t ticks_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t dropped_ = 0;
    std::vector<EventListEntry> events_;
};

}  // namespace marquee
