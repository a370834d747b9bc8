#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "author/midi.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A Standard MIDI File put together byte by byte.
struct Smf {
    Bytes bytes;
    Smf(unsigned format, unsigned tracks, std::uint16_t division) {
        append({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0,
                static_cast<std::uint8_t>(tracks), static_cast<std::uint8_t>(division >> 8),
                static_cast<std::uint8_t>(division)});
    }
    void append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    Smf& track(const Bytes& events) {
        const auto n = static_cast<std::uint32_t>(events.size() + 4);
        append({'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24),
                static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(n)});
        append(events);
        append({0, 0xFF, 0x2F, 0});
        return *this;
    }
};

// A delta time followed by an event's bytes.
Bytes at(std::uint32_t delta, Bytes event) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = delta & 0x7F;
        delta >>= 7;
    } while (delta);
    // The delta goes in front of the event, not the event after the delta: GCC 12 at -O3
    // reports an out-of-bounds copy that is not there in an insert after a push_back.
    event.insert(event.begin(), groups[0]);
    for (int i = 1; i < n; ++i) {
        event.insert(event.begin(), static_cast<std::uint8_t>(groups[i] | 0x80));
    }
    return event;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct Note {
    std::uint8_t octave, pitch;  // pitch 0: a rest
    unsigned ticks;
};

void expectNotes(const TuneImport& t, const std::vector<Note>& expected) {
    ASSERT_TRUE(t.errors.empty()) << t.errors[0].message;
    ASSERT_EQ(t.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(t.events[i].pitch, expected[i].pitch);
        if (expected[i].pitch != 0) {
            EXPECT_EQ(t.events[i].octave, expected[i].octave);
            EXPECT_EQ(t.events[i].articulation, 0);
        }
        EXPECT_EQ(t.events[i].duration, expected[i].ticks * 48);
    }
}

TEST(MidiFile, ImportsATuneMadeByAbcmidi) {
    // fixtures/harbour.mid is abc2midi's rendering of fixtures/harbour.abc: format 1, 480
    // ticks a quarter, chords struck 10 ticks apart, each note ending a tick early.
    std::ifstream in(MARQUEE_SOURCE_DIR "/tests/author/fixtures/harbour.mid", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    const TuneImport t = parseMidi(bytes);
    // Quarter notes at 120 a minute are 9.10 ticks; after [Q:1/4=60], 18.2.
    expectNotes(t, {{3, 1, 9},
                    {3, 3, 9},
                    {3, 5, 9},
                    {3, 6, 9},  // C D E F
                    {3, 8, 19},
                    {3, 8, 18},  // G2 [CEG]2
                    {4, 1, 9},
                    {3, 12, 9},
                    {3, 10, 9},
                    {3, 8, 9},  // [FAc] B A G
                    {4, 1, 37},
                    {0, 0, 18},
                    {0, 8, 18},  // c2 z G,,,,
                    {3, 5, 73},
                    {0, 0, 1}});  // E4, end of track
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_NE(t.warnings[0].message.find("moved up"), std::string::npos);
}

TEST(MidiFile, TheFixtureIsWhatAbcmidiMakesOfItsSource) {
    // The committed file keeps the test independent of the installed abcmidi's version; when
    // abc2midi is there, its output today must import to the same tune.
    if (test::runCommand("command -v abc2midi").status != 0) {
        GTEST_SKIP() << "abc2midi is not installed";
    }
    test::TempDir dir;
    const auto made = dir.path() / "harbour.mid";
    const auto r = test::runCommand(
        "abc2midi " MARQUEE_SOURCE_DIR "/tests/author/fixtures/harbour.abc -o " + made.string());
    ASSERT_EQ(r.status, 0) << r.output;
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return parseMidi(
            Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    };
    const TuneImport fresh = read(made);
    const TuneImport committed = read(MARQUEE_SOURCE_DIR "/tests/author/fixtures/harbour.mid");
    ASSERT_TRUE(fresh.errors.empty());
    ASSERT_EQ(fresh.events.size(), committed.events.size());
    for (std::size_t i = 0; i < fresh.events.size(); ++i) {
        EXPECT_EQ(fresh.events[i].pitch, committed.events[i].pitch) << i;
        EXPECT_EQ(fresh.events[i].duration, committed.events[i].duration) << i;
    }
}

TEST(MidiFile, ChordsAndOverlapsKeepTheHighestNote) {
    // 96 ticks a quarter at 120 a minute: a quarter is 0.5 s, 9.10 timer ticks.
    const Bytes events = join({
        at(0, {0x90, 60, 80}), at(0, {0x90, 64, 80}), at(0, {0x90, 67, 80}),  // C E G
        at(96, {0x80, 60, 0}), at(0, {0x80, 64, 0}), at(0, {0x80, 67, 0}), at(0, {0x90, 69, 80}),
        at(0, {0x90, 53, 80}),                         // A over a held low F
        at(96, {0x80, 69, 0}),                         // the F sounds on alone
        at(96, {0x80, 53, 0}), at(0, {0x90, 72, 80}),  // C, then struck again
        at(96, {72, 0}),                               // running status, velocity 0: off
        at(0, {72, 80}), at(96, {0x80, 72, 0}),
        // A chord struck unevenly, 4 ticks (21 ms) between its notes.
        at(0, {0x90, 60, 80}), at(4, {0x90, 64, 80}), at(4, {0x90, 67, 80}), at(88, {0x80, 60, 0}),
        at(0, {0x80, 64, 0}), at(0, {0x80, 67, 0}),
        at(96, {0xFF, 0x01, 3, 'e', 'n', 'd'}),  // half a second of silence
    });
    expectNotes(parseMidi(Smf(0, 1, 96).track(events).bytes),
                {{3, 8, 9}, {3, 10, 9}, {2, 6, 9}, {4, 1, 9}, {4, 1, 10}, {3, 8, 9}, {0, 0, 9}});
}

TEST(MidiFile, TimeFollowsTheTempoMapAndSmpteDivisions) {
    // Format 1: the tempos in track 1 (60, then 240 a minute) time the notes of track 2.
    Smf tempoMap(1, 2, 96);
    tempoMap.track(join(
        {at(0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}), at(96, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90})}));
    tempoMap.track(join({at(0, {0x91, 60, 80}), at(96, {0x81, 60, 0}), at(0, {0x91, 62, 80}),
                         at(96, {0x81, 62, 0})}));
    // 1 s (18.21 ticks), then 0.25 s: it ends at 22.76 ticks.
    expectNotes(parseMidi(tempoMap.bytes), {{3, 1, 18}, {3, 3, 5}});

    // 25 frames a second of 40 ticks: 1000 ticks a second, whatever the tempo says.
    Smf smpte(0, 1, 0xE728);
    smpte.track(join({at(0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}), at(0, {0x90, 60, 80}),
                      at(1000, {0x80, 60, 0}), at(0, {0x90, 62, 80}), at(500, {0x80, 62, 0})}));
    expectNotes(parseMidi(smpte.bytes), {{3, 1, 18}, {3, 3, 9}});
}

TEST(MidiFile, ChoosesATrackOrChannel) {
    // One track, three channels: drums on 10 first, then channel 3, then channel 1.
    Smf mixed(0, 1, 96);
    mixed.track(join({at(0, {0x99, 36, 80}), at(0, {0x92, 64, 80}), at(0, {0x90, 48, 80}),
                      at(96, {0x89, 36, 0}), at(0, {0x82, 64, 0}), at(0, {0x80, 48, 0})}));
    const TuneImport first = parseMidi(mixed.bytes);
    expectNotes(first, {{3, 5, 9}});
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_NE(first.warnings[0].message.find("channels 1, 3, 10; channel 3"), std::string::npos)
        << first.warnings[0].message;
    expectNotes(parseMidi(mixed.bytes, {0, 1}), {{2, 1, 9}});
    expectNotes(parseMidi(mixed.bytes, {0, 10}), {{1, 1, 9}});
    expectNotes(parseMidi(mixed.bytes, {1, 0}), {{3, 5, 9}});  // the whole track: its top

    // A tempo track before the tune: the first track with notes is taken.
    Smf split(1, 3, 96);
    split.track(at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}));
    split.track(join({at(0, {0x90, 69, 80}), at(96, {0x80, 69, 0})}));
    split.track(join({at(0, {0x91, 81, 80}), at(96, {0x81, 81, 0})}));
    expectNotes(parseMidi(split.bytes), {{3, 10, 9}});
    expectNotes(parseMidi(split.bytes, {3, 0}), {{4, 10, 9}});

    struct Case {
        MidiSelection selection;
        const char* says;
    } errors[] = {{{4, 0}, "no track 4: the file has 3"},
                  {{1, 0}, "track 1 has no notes; notes are in track 2 (channels 1); track 3"},
                  {{0, 5}, "the file has no notes on channel 5"},
                  {{2, 2}, "track 2 has no notes on channel 2"}};
    for (const Case& c : errors) {
        const TuneImport t = parseMidi(split.bytes, c.selection);
        ASSERT_EQ(t.errors.size(), 1u) << c.says;
        EXPECT_NE(t.errors[0].message.find(c.says), std::string::npos) << t.errors[0].message;
    }
}

TEST(MidiFile, BrokenFilesAreErrors) {
    const Bytes note = join({at(0, {0x90, 60, 80}), at(96, {0x80, 60, 0})});
    Bytes truncated = Smf(0, 1, 96).track(note).bytes;
    truncated.resize(truncated.size() - 3);
    Bytes shortHeader = Smf(0, 1, 96).track(note).bytes;
    shortHeader[7] = 4;
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "does not begin"},
        {"format 2", Smf(2, 1, 96).track(note).bytes, "format 2"},
        {"truncated", truncated, "runs past the end"},
        {"short header", shortHeader, "MThd header's length"},
        {"no status", Smf(0, 1, 96).track(at(0, {60, 80})).bytes, "no status byte"},
        {"long delta", Smf(0, 1, 96).track({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 60, 80}).bytes,
         "bad delta time"},
        {"realtime", Smf(0, 1, 96).track(at(0, {0xF8})).bytes, "does not belong"},
        {"meta runs over", Smf(0, 1, 96).track(at(0, {0xFF, 0x01, 0x7F, 'x'})).bytes,
         "runs past the track's end"},
        {"no notes", Smf(0, 1, 96).track(at(0, {0xC0, 5})).bytes, "no notes"},
        {"zero division", Smf(0, 1, 0).track(note).bytes, "division"},
        {"no tracks", Smf(0, 0, 96).bytes, "no MTrk"},
        // The header's count against the tracks there are: a download cut between tracks
        // reads as a whole file otherwise.
        {"tracks missing", Smf(1, 3, 96).track(note).track(note).bytes,
         "the MThd header announces 3 tracks but the file holds 2: it is truncated or damaged"},
        {"tracks unannounced", Smf(1, 1, 96).track(note).track(note).bytes,
         "the MThd header announces 1 track but the file holds 2"},
        {"format 0 of two", Smf(0, 2, 96).track(note).track(note).bytes, "exactly one track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TuneImport t = parseMidi(c.file);
        ASSERT_FALSE(t.errors.empty());
        EXPECT_NE(t.errors[0].message.find(c.says), std::string::npos) << t.errors[0].message;
        EXPECT_TRUE(t.events.empty());
    }
}

}  // namespace
}  // namespace marquee
