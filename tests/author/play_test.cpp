#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "author/play.h"
#include "layout/show_image.h"

namespace marquee {
namespace {

TuneImport play(const std::string& text) {
    return parsePlay({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

struct Expected {
    std::uint8_t octave, pitch, articulation;
    unsigned ticks;
};

// The frequency the player will sound for an event, from the show's own tables.
double playerHz(const EventListEntry& e) {
    static const auto image = [] {
        auto i = std::make_unique<ShowImage>();
        initShowImage(*i);
        return i;
    }();
    return static_cast<double>(std::uint32_t{image->octaveBase[e.octave].get()} *
                               image->semitoneRatio[e.pitch - 1].get() / 10000);
}

// BASIC's own pitch: note n = 12 x octave + semitone + 1, n 46 the A of 440 Hz.
double basicHz(int octave, int semitone) {
    return 440.0 * std::pow(2.0, (12 * octave + semitone + 1 - 46) / 12.0);
}

TEST(PlayText, TheManualsFifthGivesItsEvents) {
    // The BASIC manual's example: the opening of Beethoven's fifth symphony.
    const TuneImport t = play("MBT180o2P2P8L8GGGL2E-P24P8L8FFFL2D");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0].message;
    EXPECT_TRUE(t.warnings.empty());
    // T180: a note of length L lasts 4/(3L) s; every note ends on the tick nearest its ideal
    // end (ideal ends 12.14, 15.17, 18.21, 21.24, 24.28, 36.41, 37.42, 40.46, 43.49, 46.53,
    // 49.56, 61.70 ticks).
    const Expected expected[] = {{0, 0, 0, 12}, {0, 0, 0, 3},  {2, 8, 1, 3}, {2, 8, 1, 3},
                                 {2, 8, 1, 3},  {2, 4, 1, 12}, {0, 0, 0, 1}, {0, 0, 0, 3},
                                 {2, 6, 1, 3},  {2, 6, 1, 4},  {2, 6, 1, 3}, {2, 3, 1, 12}};
    ASSERT_EQ(t.events.size(), std::size(expected));
    for (std::size_t i = 0; i < t.events.size(); ++i) {
        const EventListEntry& e = t.events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(e.octave, expected[i].octave);
        EXPECT_EQ(e.pitch, expected[i].pitch);
        EXPECT_EQ(e.articulation, expected[i].articulation);
        EXPECT_EQ(e.duration, expected[i].ticks * 48);
    }
    // G, E flat, F and D of BASIC's octave 2 sound at their own frequencies (within the
    // player's whole-hertz tables).
    const std::pair<std::size_t, int> notes[] = {{2, 7}, {5, 3}, {8, 5}, {11, 2}};
    for (const auto& [index, semitone] : notes) {
        EXPECT_NEAR(playerHz(t.events[index]), basicHz(2, semitone), 1.5) << index;
    }
}

TEST(PlayText, NotationGivesTheFirstEvent) {
    // T120 L4: a quarter lasts 0.5 s = 9.10 ticks.
    struct Case {
        const char* text;
        Expected first;
    } cases[] = {
        {"O3 A", {3, 10, 1, 9}},  // BASIC's 440 Hz A is the tune's
        {"N46", {3, 10, 1, 9}},
        {"N37", {3, 1, 1, 9}},  // middle C
        {"N0", {0, 0, 0, 9}},
        {"C", {4, 1, 1, 9}},  // default O4
        {"c#", {4, 2, 1, 9}},
        {"C+", {4, 2, 1, 9}},
        {"D-", {4, 2, 1, 9}},
        {"B-", {4, 11, 1, 9}},
        {"O6 > C", {6, 1, 1, 9}},
        {"O0 < C", {0, 1, 1, 9}},
        {"O2 > C", {3, 1, 1, 9}},
        {"ML C", {4, 1, 0, 9}},
        {"MS C", {4, 1, 2, 9}},
        {"MS MN C", {4, 1, 1, 9}},
        {"MF MB C", {4, 1, 1, 9}},
        {"C.", {4, 1, 1, 14}},   // 0.75 s = 13.65 ticks
        {"C..", {4, 1, 1, 20}},  // 9/4 of a quarter: 20.48 ticks
        {"L2 C", {4, 1, 1, 18}},
        {"C2", {4, 1, 1, 18}},
        {"L2 C8", {4, 1, 1, 5}},
        {"P4.", {0, 0, 0, 14}},
        {"N0.", {0, 0, 0, 14}},
        {"T60 C", {4, 1, 1, 18}},
        {"T255 L64 C C C C C", {4, 1, 1, 1}},
        {"' a comment\n  t120\tO3 a", {3, 10, 1, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TuneImport t = play(c.text);
        ASSERT_TRUE(t.errors.empty()) << t.errors[0].message;
        ASSERT_FALSE(t.events.empty());
        const EventListEntry& e = t.events[0];
        EXPECT_EQ(e.octave, c.first.octave);
        EXPECT_EQ(e.pitch, c.first.pitch);
        EXPECT_EQ(e.articulation, c.first.articulation);
        EXPECT_EQ(e.duration, c.first.ticks * 48);
    }
    EXPECT_EQ(playerHz(play("O3 A").events[0]), 440.0);
}

TEST(PlayText, ErrorsNameLineAndColumn) {
    struct Case {
        const char* text;
        unsigned line, column;
        const char* says;
    } cases[] = {
        {"C E#", 1, 3, "black key"},   {"C- D", 1, 1, "black key"},
        {"O7", 1, 2, "0-6"},           {"L65", 1, 2, "1-64"},
        {"T31", 1, 2, "32-255"},       {"T 300", 1, 3, "32-255"},
        {"P0", 1, 2, "1-64"},          {"P C", 1, 3, "needs a number"},
        {"N85", 1, 2, "0-84"},         {"C65", 1, 2, "1-64"},
        {"MQ", 1, 1, "M must be"},     {"XA$;", 1, 1, "write the notes out"},
        {"C\n  R4", 2, 3, "'R'"},      {"C\r\nD\r\n\x01", 3, 1, "byte 0x01"},
        {"O99999999999", 1, 2, "0-6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TuneImport t = play(c.text);
        ASSERT_FALSE(t.errors.empty());
        EXPECT_EQ(t.errors[0].line, c.line);
        EXPECT_EQ(t.errors[0].column, c.column);
        EXPECT_NE(t.errors[0].message.find(c.says), std::string::npos) << t.errors[0].message;
        EXPECT_TRUE(t.events.empty());
    }
    // Reading goes on after an error, so one pass shows them all.
    EXPECT_EQ(play("E# O9 C Q").errors.size(), 3u);
    EXPECT_FALSE(play("").errors.empty());
}

TEST(PlayText, TempoHoldsOverALongTune) {
    // 200 notes of mixed lengths, dots and tempos; and 200 sixteenths at T120, each 2.28
    // ticks, which rounding note by note would shorten by a quarter.
    std::string mixed;
    std::vector<double> seconds;
    const unsigned lengths[] = {3, 8, 12, 16, 6, 4, 2};
    for (int i = 0; i < 200; ++i) {
        const unsigned tempo = 97 + (i * 37) % 150;
        const unsigned length = lengths[i % 7];
        const int dots = i % 3 == 0 ? 1 : 0;
        mixed +=
            "T" + std::to_string(tempo) + " C" + std::to_string(length) + (dots ? "." : "") + " ";
        seconds.push_back(240.0 / (length * tempo) * (dots ? 1.5 : 1.0));
    }
    std::string sixteenths = "T120 L16";
    for (int i = 0; i < 200; ++i) {
        sixteenths += " C";
    }
    const std::vector<double> even(200, 0.125);
    for (const auto& [text, ideal] : {std::pair{mixed, seconds}, std::pair{sixteenths, even}}) {
        const TuneImport t = play(text);
        ASSERT_TRUE(t.errors.empty());
        ASSERT_EQ(t.events.size(), 200u);
        double idealTicks = 0;
        std::uint64_t played = 0;
        for (std::size_t i = 0; i < 200; ++i) {
            idealTicks += ideal[i] * kTimerTicksPerSecond;
            played += playedTicks(t.events[i]);
            ASSERT_LE(std::abs(static_cast<double>(played) - idealTicks), 1.0) << "note " << i;
        }
    }
}

TEST(PlayText, LongNotesSplitAndShortOnesAreLeftOut) {
    // T32 L1 with two dots: 7.5 s x 9/4 = 307.2 ticks, more than one event holds. It sounds
    // for 9/10 (276 ticks, in two events) and is silent for the rest.
    const TuneImport longNote = play("T32 L1 C.. D");
    ASSERT_TRUE(longNote.errors.empty());
    ASSERT_EQ(longNote.events.size(), 4u);
    EXPECT_EQ(longNote.events[0].duration, 255 * 48);
    EXPECT_EQ(longNote.events[0].articulation, 0);
    EXPECT_EQ(longNote.events[1].duration, 21 * 48);
    EXPECT_EQ(longNote.events[1].pitch, 1);
    EXPECT_EQ(longNote.events[2].pitch, 0);
    EXPECT_EQ(longNote.events[2].duration, 31 * 48);
    EXPECT_EQ(longNote.events[3].pitch, 3);

    // At T255 L64 a note is 0.27 ticks: of four, one reaches a tick; the time stays right.
    const TuneImport fast = play("T255 L64 C D E F");
    ASSERT_TRUE(fast.errors.empty());
    ASSERT_EQ(fast.events.size(), 1u);
    ASSERT_EQ(fast.warnings.size(), 1u);
    EXPECT_EQ(fast.warnings[0].line, 1u);
    EXPECT_EQ(fast.warnings[0].column, 10u);  // C, the first left out
    EXPECT_NE(fast.warnings[0].message.find("3 notes"), std::string::npos);
}

TEST(PlayText, ATuneMustFitTheShow) {
    std::string text = "T255 L8";
    for (std::size_t i = 0; i < kMaxTuneEvents; ++i) {
        text += "C";
    }
    EXPECT_TRUE(play(text).errors.empty());
    text += "D";
    const TuneImport over = play(text);
    ASSERT_EQ(over.errors.size(), 1u);
    EXPECT_NE(over.errors[0].message.find("needs 2492 events"), std::string::npos);
    // A note that alone would need more than a show holds is counted, not laid out.
    const TuneImport huge = play("T32 L1 C" + std::string(40, '.'));
    ASSERT_EQ(huge.errors.size(), 1u);
    EXPECT_NE(huge.errors[0].message.find("events; a show holds at most 2491"), std::string::npos);
}

}  // namespace
}  // namespace marquee
