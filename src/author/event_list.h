// The tune as an event list text: one event a line, "octave pitch articulation duration" in
// decimal; blank lines and lines starting with '#' are comments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marquee {

struct EventListEntry {
    std::uint8_t octave = 0;
    std::uint8_t pitch = 0;         // 0-15: 1-12 the semitones from C, others rests
    std::uint8_t articulation = 0;  // 0-15: 0-10 valid
    std::uint16_t duration = 0;     // 48ths of a timer tick
};

struct EventListResult {
    std::vector<EventListEntry> events;
    // "line:col: message" for each fault; the events are valid only when this is empty.
    std::vector<std::string> errors;
};

EventListResult parseEventList(std::span<const std::uint8_t> text);
std::string formatEventList(std::span<const EventListEntry> events);

}  // namespace marquee
