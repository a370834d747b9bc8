/*
 * Converts a tune between its text form and a list of events. The parser walks the bytes line by
 * line, reports at most one fault a line with its line and column, and goes on with the next line,
 * so one run shows the faults of the whole text. The formatter writes lines the parser accepts, as
 * long as pitch and articulation are at most 15.
 */
#include "author/event_list.h"

#include <cstdio>

namespace marquee {

EventListResult parseEventList(std::span<const std::uint8_t> text) {
    EventListResult result;
    std::size_t at = 0;
    unsigned line = 0;
    while (at < text.size()) {
        ++line;
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n') {
            ++end;
        }
        const std::size_t lineStart = at;
        std::size_t i = at;
        auto skipBlanks = [&] {
            while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
                ++i;
            }
        };
        skipBlanks();
        if (i < end && text[i] != '#') {
            constexpr const char* names[4] = {"octave", "pitch", "articulation", "duration"};
            // These are storage limits, not musical ones: pitch and articulation share one byte in
            // the tune, hence 15. The octave may be 255 here; tuneEventProblem applies the
            // narrower ranges.
            constexpr unsigned limits[4] = {255, 15, 15, 65535};
            unsigned values[4] = {};
            bool ok = true;
            for (int f = 0; f < 4 && ok; ++f) {
                skipBlanks();
                const unsigned column = static_cast<unsigned>(i - lineStart + 1);
                unsigned long v = 0;
                std::size_t digits = 0;
                // Seven digits at most keep v below 10000000, so it cannot overflow. An eighth
                // digit is left unread, fails the separator test and is reported as not a decimal
                // number. A missing number has no digits: "4 1 0" gives a duration fault at column
                // 6.
                while (i < end && text[i] >= '0' && text[i] <= '9' && digits < 7) {
                    v = v * 10 + (text[i] - '0');
                    ++i;
                    ++digits;
                }
                const bool separated = i == end || text[i] == ' ' || text[i] == '\t' ||
                                       text[i] == '\r' || text[i] == '#';
                if (digits == 0 || !separated || v > limits[f]) {
                    result.errors.push_back(
                        std::to_string(line) + ":" + std::to_string(column) + ": " + names[f] +
                        (digits == 0 || !separated
                             ? " must be a decimal number"
                             : " must be at most " + std::to_string(limits[f])));
                    ok = false;
                }
                values[f] = static_cast<unsigned>(v);
            }
            skipBlanks();
            if (ok && i < end && text[i] != '#') {
                result.errors.push_back(std::to_string(line) + ":" +
                                        std::to_string(i - lineStart + 1) +
                                        ": unexpected text after the four numbers of an event");
                ok = false;
            }
            if (ok) {
                result.events.push_back(
                    {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                     static_cast<std::uint8_t>(values[2]), static_cast<std::uint16_t>(values[3])});
            }
        }
        // Without a final newline this goes one past the size, which also ends the loop.
        at = end + 1;
    }
    return result;
}

std::string formatEventList(std::span<const EventListEntry> events) {
    std::string out = "# octave pitch articulation duration (48ths of a tick)\n";
    // The longest line, "255 255 255 65535" with its newline and terminator, takes 19 bytes.
    char line[48];
    for (const auto& e : events) {
        std::snprintf(line, sizeof line, "%u %u %u %u\n", e.octave, e.pitch, e.articulation,
                      e.duration);
        out += line;
    }
    return out;
}

}  // namespace marquee
