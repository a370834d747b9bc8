/*
 * Picks the reader for a tune file and brings what it finds into one TuneImport. PLAY text and
 * MIDI go straight to their own parsers, while an event list is converted here: its error strings
 * are split into places and messages, and its events are kept only when there are no errors.
 */
#include "author/tune_import.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "author/check.h"

namespace marquee {

// Gives no format when the name has no extension or an unknown one, unless the MIDI header settles
// it first.
std::optional<TuneFormat> tuneFormatFor(std::string_view fileName,
                                        std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "MThd")) {
        return TuneFormat::midi;
    }
    const std::size_t dot = fileName.rfind('.');
    const std::size_t slash = fileName.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "tunes.v2/intro" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string ext(fileName.substr(dot + 1));
    // tolower takes unsigned char values, and a plain char may be negative for bytes above 7Fh,
    // hence the lambda's parameter type.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "mml" || ext == "play") {
        return TuneFormat::play;
    }
    if (ext == "mid" || ext == "midi" || ext == "smf") {
        return TuneFormat::midi;
    }
    if (ext == "txt") {
        return TuneFormat::eventList;
    }
    return std::nullopt;
}

TuneImport readTune(std::span<const std::uint8_t> bytes, TuneFormat format,
                    const MidiSelection& selection) {
    switch (format) {
        case TuneFormat::play: return parsePlay(bytes);
        case TuneFormat::midi: return parseMidi(bytes, selection);
        case TuneFormat::eventList: break;
    }
    TuneImport result;
    EventListResult list = parseEventList(bytes);
    for (const std::string& e : list.errors) {
        // "line:col: message"
        TuneDiagnostic d;
        std::size_t at = 0;
        // Reads one number and the colon after it, moving `at` past both. Nine digits at most keep
        // the value within 32 bits; a tenth stands where the colon should be, so the field fails.
        const auto field = [&](unsigned& value) {
            std::size_t digits = 0;
            value = 0;
            while (at < e.size() && digits < 9 && e[at] >= '0' && e[at] <= '9') {
                value = value * 10 + static_cast<unsigned>(e[at++] - '0');
                ++digits;
            }
            if (digits == 0 || at >= e.size() || e[at] != ':') {
                return false;
            }
            ++at;
            return true;
        };
        if (field(d.line) && field(d.column)) {
            // In "12:5: bad note" `at` is 5 after both fields, and the message starts at 6, past
            // the space. The min keeps substr from throwing when nothing follows the second colon.
            d.message = e.substr(std::min(e.size(), at + 1));
        } else {
            // Replaces the whole entry, since the line may already have been filled in when the
            // column failed; 0, 0 stands for no place.
            d = {0, 0, e};
        }
        result.errors.push_back(std::move(d));
    }
    if (result.errors.empty()) {
        // Both failures here leave `events` empty, so a tune is taken whole or not at all.
        if (list.events.size() > kMaxTuneEvents) {
            result.errors.push_back({0, 0,
                                     "the tune needs " + std::to_string(list.events.size()) +
                                         " events; a show holds at most " +
                                         std::to_string(kMaxTuneEvents)});
        } else if (list.events.empty()) {
            result.errors.push_back({0, 0, "the event list holds no events"});
        } else {
            // Kept as they stand (a list may record any show's tune exactly), but a show
            // holding them is not a valid show.
            for (std::size_t i = 0; i < list.events.size(); ++i) {
                const EventListEntry& e = list.events[i];
                const std::string what = tuneEventProblem(e.octave, e.articulation, e.duration);
                if (!what.empty()) {
                    // Events are counted from 1 in the message, and a warning does not keep the
                    // event out.
                    result.warnings.push_back(
                        {0, 0, "event " + std::to_string(i + 1) + ": " + what});
                }
            }
            // Moved only after the loop, which still reads the list.
            result.events = std::move(list.events);
        }
    }
    return result;
}

}  // namespace marquee
