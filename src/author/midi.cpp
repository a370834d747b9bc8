/*
 * Turns the bytes of a Standard MIDI File into a tune of one voice. The reader first parses the
 * whole file into one Track per MTrk chunk and a shared list of tempo changes, then picks the
 * tracks and channels to play and reduces their overlapping notes to the highest one sounding.
 * Clock converts the resulting segments from file ticks to seconds, and they go in playing order
 * into the timeline that fills the result. Parsing has to be complete before the reduction,
 * because a tempo change in one track sets the time of the others too. An error in parsing or
 * choosing skips the remaining steps and is reported in the result.
 */
#include "author/midi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <optional>

namespace marquee {

namespace {

// Counted from 1, as in messages and in the selection; the channel masks keep it in bit 9.
constexpr unsigned kDrumChannel = 10;
// MIDI key 60 is middle C, the tune's octave 3: key k is octave k / 12 - 2.
constexpr int kKeysBelowOctaveZero = 24;
// Holds until the first tempo event: half a second a quarter note, or 120 a minute.
constexpr std::uint32_t kDefaultMicrosPerQuarter = 500'000;

// A key going down or up, at an absolute tick from the start of its track.
struct NoteEvent {
    std::uint64_t tick;
    std::uint8_t channel;  // 0-15
    std::uint8_t key;
    bool on;
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsPerQuarter;
};

struct Track {
    std::vector<NoteEvent> notes;
    // Tick of the last event read, the end-of-track event included, so silence after the last note
    // counts towards the tune's length.
    std::uint64_t endTick = 0;
};

std::string hex(std::size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

// Bit 0 of the mask is channel 1, so 0x0201 gives "1, 10".
std::string channelList(std::uint16_t mask) {
    std::string out;
    for (unsigned c = 0; c < 16; ++c) {
        if (mask & (1u << c)) {
            out += (out.empty() ? "" : ", ") + std::to_string(c + 1);
        }
    }
    return out;
}

// Good for one read() only: reducing moves the tempo list away and read() moves the result out.
class MidiReader {
public:
    MidiReader(std::span<const std::uint8_t> bytes, const MidiSelection& selection)
        : bytes_(bytes), selection_(selection) {}

    TuneImport read() {
        if (readChunks()) {
            reduce();
        }
        // Runs after a failure too, with whatever the timeline holds, and has to come before the
        // result is moved out.
        timeline_.finish(result_);
        return std::move(result_);
    }

private:
    // Messages have no line or column, since the input is binary; where a place matters, the text
    // gives a byte offset or a track number.
    void error(std::string message) { result_.errors.push_back({0, 0, std::move(message)}); }
    void warning(std::string message) { result_.warnings.push_back({0, 0, std::move(message)}); }

    // Reads n bytes, at most 4, most significant first. It checks no bounds, so callers first make
    // sure that at + n lies within the file.
    std::uint32_t be(std::size_t at, unsigned n) const {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            v = (v << 8) | bytes_[at + i];
        }
        return v;
    }

    bool readChunks() {
        // 14 bytes are the 8-byte chunk header and the 6 bytes of format, track count and division
        // read below.
        if (bytes_.size() < 14 || be(0, 4) != 0x4D546864) {  // "MThd"
            error("not a Standard MIDI File: it does not begin with an MThd header");
            return false;
        }
        const std::uint32_t headerLength = be(4, 4);
        // The size is at least 14 here, so the subtraction cannot wrap. A header longer than 6
        // bytes is accepted, and its extra bytes are skipped when the first chunk is located.
        if (headerLength < 6 || headerLength > bytes_.size() - 8) {
            error("the MThd header's length (" + std::to_string(headerLength) +
                  ") does not fit the file");
            return false;
        }
        const unsigned format = be(8, 2);
        const unsigned announced = be(10, 2);
        division_ = static_cast<std::uint16_t>(be(12, 2));
        if (format > 1) {
            error("MIDI format " + std::to_string(format) +
                  (format == 2 ? " (independent patterns)" : "") +
                  " is not supported; formats 0 and 1 are");
            return false;
        }
        // With the top bit set the division counts time in frames: the high byte is the negated
        // frame rate, the low byte the ticks in a frame. 0xE728 is 25 frames a second of 40 ticks.
        if (division_ & 0x8000) {
            const int fps = -static_cast<std::int8_t>(division_ >> 8);
            if (fps <= 0 || (division_ & 0xFF) == 0) {
                error("the SMPTE division " + hex(division_) + " has no frame rate or ticks");
                return false;
            }
        } else if (division_ == 0) {
            error("the division is 0 ticks a quarter note");
            return false;
        }
        std::size_t at = 8 + headerLength;
        while (at < bytes_.size()) {
            if (bytes_.size() - at < 8) {
                error("byte " + hex(at) + ": the file ends inside a chunk header");
                return false;
            }
            const std::uint32_t type = be(at, 4);
            const std::uint32_t length = be(at + 4, 4);
            // Compared by subtraction, after the check that 8 bytes remain, so a huge length
            // cannot overflow an addition and pass.
            if (length > bytes_.size() - at - 8) {
                error("byte " + hex(at) + ": chunk of " + std::to_string(length) +
                      " bytes runs past the end of the file");
                return false;
            }
            if (type == 0x4D54726B) {  // "MTrk"; other chunk types are skipped
                // Added before it is read, because readTrack takes the track's number for its
                // messages from the size of this list.
                tracks_.emplace_back();
                if (!readTrack(at + 8, at + 8 + length, tracks_.back())) {
                    return false;
                }
            }
            at += 8 + length;
        }
        if (tracks_.empty()) {
            error("the file holds no MTrk track");
            return false;
        }
        // A count that disagrees with the file means a cut or damaged file (or one that
        // would make --track name a different track in other programs).
        if (tracks_.size() != announced) {
            error("the MThd header announces " + std::to_string(announced) + " track" +
                  (announced == 1 ? "" : "s") + " but the file holds " +
                  std::to_string(tracks_.size()) +
                  (tracks_.size() < announced ? ": it is truncated or damaged" : ""));
            return false;
        }
        if (format == 0 && announced != 1) {
            error("a format 0 MIDI file holds exactly one track, this one " +
                  std::to_string(announced));
            return false;
        }
        return true;
    }

    // Reads the events in [at, end), keeping notes in the track and tempo changes in the shared
    // list; other events are checked for length and passed over. False, with an error reported, at
    // the first malformed event.
    bool readTrack(std::size_t at, std::size_t end, Track& track) {
        const std::string where = "track " + std::to_string(tracks_.size()) + ", byte ";
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        // Variable-length number: 7 bits a byte, highest first, with the top bit set on all but
        // the last byte. 0x81 0x48 is 1 * 128 + 72 = 200. Fails at the track's end or when a
        // fourth byte still asks for more; at never passes end.
        auto vlq = [&](std::uint32_t& value) {
            value = 0;
            for (int i = 0; i < 4; ++i) {
                if (at >= end) {
                    return false;
                }
                const std::uint8_t b = bytes_[at++];
                value = (value << 7) | (b & 0x7F);
                if (!(b & 0x80)) {
                    return true;
                }
            }
            return false;
        };
        while (at < end) {
            const std::size_t eventStart = at;
            std::uint32_t delta = 0;
            if (!vlq(delta)) {
                error(where + hex(eventStart) + ": bad delta time (more than 4 bytes, or cut off)");
                return false;
            }
            // Deltas add up to an absolute tick, so events of different tracks can later be merged
            // by sorting.
            tick += delta;
            if (at >= end) {
                error(where + hex(at) + ": the track ends after a delta time");
                return false;
            }
            // Only looked at so far: if the top bit is clear this is already the first data byte
            // of an event that repeats the previous status, and it must not be consumed.
            std::uint8_t status = bytes_[at];
            if (status & 0x80) {
                ++at;
            } else if (running) {
                status = running;
            } else {
                error(where + hex(at) + ": data byte " + hex(status) +
                      " with no status byte before it");
                return false;
            }
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                // Meta and system exclusive events cancel the running status, so a data byte right
                // after one is an error.
                running = 0;
                std::uint8_t metaType = 0;
                if (status == 0xFF) {
                    if (at >= end) {
                        error(where + hex(at) + ": the track ends inside a meta event");
                        return false;
                    }
                    metaType = bytes_[at++];
                }
                std::uint32_t length = 0;
                if (!vlq(length) || length > end - at) {
                    error(where + hex(eventStart) + ": event length runs past the track's end");
                    return false;
                }
                // The three bytes are microseconds a quarter note: 07 A1 20 is 500000. A tempo
                // event of another length is skipped like any other meta event.
                if (status == 0xFF && metaType == 0x51 && length == 3) {
                    tempos_.push_back({tick, be(at, 3)});
                }
                at += length;
                if (status == 0xFF && metaType == 0x2F) {
                    break;  // end of track; anything after it is not part of the track
                }
                continue;
            }
            if (status >= 0xF0) {
                error(where + hex(eventStart) + ": status byte " + hex(status) +
                      " does not belong in a MIDI file");
                return false;
            }
            running = status;
            const unsigned kind = status >> 4;
            // Program change (0xC) and channel pressure (0xD) carry one data byte, the other
            // channel messages two.
            const unsigned dataBytes = kind == 0xC || kind == 0xD ? 1 : 2;
            if (end - at < dataBytes) {
                error(where + hex(eventStart) + ": the track ends inside an event");
                return false;
            }
            // Checked before use: this keeps every stored key within 0-127, which the per-key
            // tables in reduce() index without a check.
            for (unsigned i = 0; i < dataBytes; ++i) {
                if (bytes_[at + i] & 0x80) {
                    error(where + hex(at + i) + ": data byte " + hex(bytes_[at + i]) +
                          " has its top bit set");
                    return false;
                }
            }
            if (kind == 0x8 || kind == 0x9) {
                const bool on = kind == 0x9 && bytes_[at + 1] != 0;  // velocity 0 is an off
                track.notes.push_back(
                    {tick, static_cast<std::uint8_t>(status & 0x0F), bytes_[at], on});
            }
            at += dataBytes;
        }
        track.endTick = tick;
        return true;
    }

    // Seconds from the start of the file to `tick`.
    class Clock {
    public:
        // Builds a table of tempo stretches that starts at tick 0 with the default, so each tick
        // has a tempo. The sort is stable, so changes at one tick stay in the order they were
        // read.
        Clock(std::uint16_t division, std::vector<TempoChange> tempos) : division_(division) {
            std::stable_sort(
                tempos.begin(), tempos.end(),
                [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
            changes_.push_back({0, kDefaultMicrosPerQuarter});
            starts_.push_back(0.0);
            for (const auto& t : tempos) {
                if (t.tick == changes_.back().tick) {
                    changes_.back().microsPerQuarter = t.microsPerQuarter;  // the last one wins
                } else {
                    // The start is worked out under the tempos before this change, so it must come
                    // before the change is added; otherwise at() would pick the new entry, which
                    // has no start yet. At 480 ticks a quarter, a change at tick 960 after the
                    // default tempo starts at 1.0 s.
                    starts_.push_back(at(t.tick));
                    changes_.push_back(t);
                }
            }
        }

        // Frame-based files use a fixed rate and ignore tempo changes: 25 frames of 40 ticks make
        // tick 500 half a second.
        double at(std::uint64_t tick) const {
            if (division_ & 0x8000) {
                const int fps = -static_cast<std::int8_t>(division_ >> 8);
                // -29 is the 30000/1001 frames a second of NTSC drop-frame time code.
                const double rate = fps == 29 ? 30000.0 / 1001.0 : fps;
                return static_cast<double>(tick) / (rate * (division_ & 0xFF));
            }
            const auto next =
                std::upper_bound(changes_.begin(), changes_.end(), tick,
                                 [](std::uint64_t t, const TempoChange& c) { return t < c.tick; });
            // The last change at or before the tick. The first entry stands at tick 0, so there is
            // always one and the index cannot go below 0.
            const std::size_t i = static_cast<std::size_t>(next - changes_.begin()) - 1;
            return starts_[i] + static_cast<double>(tick - changes_[i].tick) *
                                    changes_[i].microsPerQuarter / (division_ * 1e6);
        }

    private:
        std::uint16_t division_;
        std::vector<TempoChange> changes_;
        // Parallel to changes_: the second at which each change takes effect, so at() need not add
        // up the earlier stretches.
        std::vector<double> starts_;
    };

    // Which tracks and channels play; false with an error when they hold no notes.
    bool choose(std::vector<bool>& tracks, std::uint16_t& channels) {
        const std::size_t count = tracks_.size();
        std::vector<std::uint16_t> sounding(count, 0);  // channels with notes, per track
        for (std::size_t t = 0; t < count; ++t) {
            for (const auto& n : tracks_[t].notes) {
                if (n.on) {
                    sounding[t] |= static_cast<std::uint16_t>(1u << n.channel);
                }
            }
        }
        // Lists the tracks that have notes, with their channels, to help the user choose after a
        // selection that matches nothing.
        auto available = [&] {
            std::string out;
            for (std::size_t t = 0; t < count; ++t) {
                if (sounding[t]) {
                    out += (out.empty() ? "" : "; ") + std::string("track ") +
                           std::to_string(t + 1) + " (channels " + channelList(sounding[t]) + ")";
                }
            }
            return out;
        };
        if (selection_.track > count) {
            error("there is no track " + std::to_string(selection_.track) + ": the file has " +
                  std::to_string(count));
            return false;
        }
        if (selection_.channel > 16) {
            error("there is no channel " + std::to_string(selection_.channel) +
                  ": channels are 1-16");
            return false;
        }
        // In the selection, 0 means not chosen. A channel alone is taken from all tracks, and a
        // track alone plays all its channels.
        tracks.assign(count, selection_.track == 0);
        channels = selection_.channel ? static_cast<std::uint16_t>(1u << (selection_.channel - 1))
                                      : 0xFFFF;
        if (selection_.track) {
            tracks[selection_.track - 1] = true;
        } else if (!selection_.channel) {
            // The first track with notes, and in it the channel of its first note; the drums
            // only when nothing else plays.
            const std::uint16_t drums = 1u << (kDrumChannel - 1);
            std::optional<std::size_t> first;
            // The first pass leaves out the drum channel and the second takes nothing else, so a
            // drum track at the front of the file does not win over a melody further on.
            for (int pass = 0; pass < 2 && !first; ++pass) {
                const std::uint16_t allowed =
                    pass == 0 ? static_cast<std::uint16_t>(~drums) : drums;
                for (std::size_t t = 0; t < count && !first; ++t) {
                    for (const auto& n : tracks_[t].notes) {
                        if (n.on && (allowed & (1u << n.channel))) {
                            first = t;
                            channels = static_cast<std::uint16_t>(1u << n.channel);
                            break;
                        }
                    }
                }
            }
            if (!first) {
                error("the file holds no notes");
                return false;
            }
            tracks.assign(count, false);
            tracks[*first] = true;
            // The track has notes on other channels as well; the user is told what was left out.
            if (sounding[*first] != channels) {
                warning("track " + std::to_string(*first + 1) + " plays on channels " +
                        channelList(sounding[*first]) + "; channel " + channelList(channels) +
                        " is taken (choose a channel for another)");
            }
        }
        // Catches an explicit track or channel without notes; the automatic choice has already
        // found one.
        bool any = false;
        for (std::size_t t = 0; t < count; ++t) {
            any = any || (tracks[t] && (sounding[t] & channels));
        }
        if (!any) {
            std::string what = selection_.track ? "track " + std::to_string(selection_.track)
                                                : std::string("the file");
            if (selection_.channel) {
                what += " has no notes on channel " + std::to_string(selection_.channel);
            } else {
                what += " has no notes";
            }
            const std::string others = available();
            error(what + (others.empty() ? "" : "; notes are in " + others));
            return false;
        }
        return true;
    }

    // Plays the highest held key at each moment, as one voice, and adds the resulting notes and
    // rests to the timeline.
    void reduce() {
        std::vector<bool> chosen;
        std::uint16_t channels = 0;
        if (!choose(chosen, channels)) {
            return;
        }
        std::vector<NoteEvent> notes;
        std::uint64_t endTick = 0;
        for (std::size_t t = 0; t < tracks_.size(); ++t) {
            if (!chosen[t]) {
                continue;
            }
            // Taken from the chosen tracks whatever their channels, so the tune lasts as long as
            // the longest of them.
            endTick = std::max(endTick, tracks_[t].endTick);
            for (const auto& n : tracks_[t].notes) {
                if (channels & (1u << n.channel)) {
                    notes.push_back(n);
                }
            }
        }
        // In time order; at one tick, in the order of the file (an off before the on that
        // strikes the same key again).
        std::stable_sort(notes.begin(), notes.end(),
                         [](const NoteEvent& a, const NoteEvent& b) { return a.tick < b.tick; });

        const Clock clock(division_, std::move(tempos_));
        // A key struck on two channels sounds until both let go. Strikes are not counted within a
        // channel: one off releases the key there.
        std::array<std::uint16_t, 128> held{};  // per key, the channels holding it
        // One bit per key that any channel holds, kept in step with held, so the highest key is
        // found without a scan. Key 60 alone sets bit 60 of the first word, with 3 leading zeros:
        // 63 - 3 = 60.
        std::uint64_t keyMask[2] = {0, 0};
        auto highest = [&]() -> int {
            if (keyMask[1]) {
                return 127 - std::countl_zero(keyMask[1]);
            }
            return keyMask[0] ? 63 - std::countl_zero(keyMask[0]) : -1;
        };
        int current = -1;  // the key of the segment being laid, -1 a rest
        std::uint64_t start = 0;
        struct Segment {
            double start;
            double end;
            int key;  // -1: a rest
        };
        std::vector<Segment> segments;
        // Ends the segment being laid at this tick and starts the next one there. A span of no
        // length adds nothing.
        auto close = [&](std::uint64_t tick) {
            if (tick > start) {
                segments.push_back({clock.at(start), clock.at(tick), current});
                start = tick;
            }
        };
        // All events of one tick are applied before the voice is judged, so the order of notes
        // within a chord makes no extra segments.
        for (std::size_t i = 0; i < notes.size();) {
            const std::uint64_t tick = notes[i].tick;
            int struck = -1;  // the highest key struck at this tick that still sounds
            std::size_t j = i;
            for (; j < notes.size() && notes[j].tick == tick; ++j) {
                const NoteEvent& n = notes[j];
                const auto bit = static_cast<std::uint16_t>(1u << n.channel);
                if (n.on) {
                    held[n.key] |= bit;
                } else {
                    held[n.key] &= static_cast<std::uint16_t>(~bit);
                }
                const std::uint64_t keyBit = std::uint64_t{1} << (n.key & 63);
                if (held[n.key]) {
                    keyMask[n.key >> 6] |= keyBit;
                } else {
                    keyMask[n.key >> 6] &= ~keyBit;
                }
            }
            for (std::size_t k = i; k < j; ++k) {
                // A key struck and released within the same tick is no longer held here and does
                // not count.
                if (notes[k].on && held[notes[k].key]) {
                    struck = std::max(struck, static_cast<int>(notes[k].key));
                }
            }
            const int top = highest();
            // A new segment starts when the highest key changes or is struck again; without the
            // second case a repeated note would merge into one long one. With 60 held, striking 64
            // switches to 64 and releasing it returns to 60, while striking 55 changes nothing.
            if (top != current || (top >= 0 && struck == top)) {
                // Must come before current is updated, as it records the segment under the old
                // key.
                close(tick);
                current = top;
            }
            i = j;
        }
        // Lays the last stretch up to the end of the chosen tracks: a closing rest, or a note that
        // was never released.
        close(std::max(endTick, start));

        // A note overtaken by a higher one in less than a tick is part of a chord struck a
        // little unevenly (sequencers stagger chord notes by a few milliseconds): the higher
        // note starts in its place, instead of a blip of the lower one on the tick grid.
        const double tickSeconds = 1.0 / kTimerTicksPerSecond;
        std::vector<Segment> voice;
        for (const Segment& seg : segments) {
            Segment next = seg;
            // Loops so that a whole staggered chord collapses: with 60, 64 and 67 struck 5 ms
            // apart, 64 takes over the start of 60, then 67 takes over that of 64, leaving one
            // note on 67. Rests are never absorbed, and a short note before a lower one or a rest
            // stays.
            while (!voice.empty() && voice.back().key >= 0 && next.key > voice.back().key &&
                   voice.back().end - voice.back().start < tickSeconds) {
                next.start = voice.back().start;
                voice.pop_back();
            }
            voice.push_back(next);
        }
        std::uint64_t moved = 0;
        for (const Segment& seg : voice) {
            if (seg.key < 0) {
                timeline_.add(seg.end - seg.start, 0, 0, 0);
                continue;
            }
            // Key 60 gives 60 / 12 - 2 = octave 3. Keys 0-23 would come out negative and are
            // raised to octave 0, keeping their place in the scale.
            int octave = seg.key / 12 - kKeysBelowOctaveZero / 12;
            if (octave < 0) {
                octave = 0;
                ++moved;
            }
            // Notes count from 1 for C up to 12 for B, as 0 marks a rest: key 69 is octave 3, note
            // 10.
            timeline_.add(seg.end - seg.start, static_cast<std::uint8_t>(octave),
                          static_cast<std::uint8_t>(seg.key % 12 + 1), 0);
        }
        if (moved > 0) {
            warning(std::to_string(moved) + (moved == 1 ? " note lies" : " notes lie") +
                    " below the speaker's lowest C (33 Hz) and " + (moved == 1 ? "is" : "are") +
                    " moved up by octaves");
        }
        // Asked after the last segment is added, so that the count covers the whole tune.
        if (timeline_.droppedNotes() > 0) {
            const std::uint64_t n = timeline_.droppedNotes();
            warning((n == 1 ? std::string("a note comes") : std::to_string(n) + " notes come") +
                    " to less than a timer tick (1/18.2 s) and " + (n == 1 ? "is" : "are") +
                    " left out");
        }
    }

    // A view of the caller's bytes, which have to stay valid while the reader is in use.
    std::span<const std::uint8_t> bytes_;
    MidiSelection selection_;
    std::uint16_t division_ = 0;
    std::vector<Track> tracks_;
    std::vector<TempoChange> tempos_;
    TuneTimeline timeline_;
    TuneImport result_;
};

}  // namespace

// Failure shows as entries in the errors of the returned import. The bytes are needed only during
// the call.
TuneImport parseMidi(std::span<const std::uint8_t> bytes, const MidiSelection& selection) {
    return MidiReader(bytes, selection).read();
}

}  // namespace marquee
