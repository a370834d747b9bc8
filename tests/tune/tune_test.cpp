/*
 * Runs the tune player one timer tick at a time against a platform that records speaker calls, and
 * compares the tones and silences that come out with worked-out values. A fixture loads events
 * into a show image, initialises the tune and then drives the tick handler. The image holds the
 * shared state: the handler advances the position and tick count there, while the tests read them
 * and switch the music flag between ticks. Event lengths are measured by watching for the next
 * event's tone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/recording_platform.h"
#include "tune/tune.h"

namespace marquee {
namespace {

using test::RecordingPlatform;

// Follows the speaker gates and the tone as the player sets them.
class SpeakerPlatform : public RecordingPlatform {
public:
    bool sounding = false;
    std::vector<std::uint16_t> tones;
    unsigned starts = 0;  // speakerOn calls
    void speakerOn() override {
        sounding = true;
        ++starts;
    }
    void speakerOff() override { sounding = false; }
    // Kept apart from the gate: a note adds one entry when it starts and a rest adds none, so the
    // list tells which events played.
    void setTone(std::uint16_t hz) override { tones.push_back(hz); }
};

// Member order matters: show is built from the image and the platform, so both must be declared
// before it.
struct Player {
    std::unique_ptr<ShowImage> image = std::make_unique<ShowImage>();
    SpeakerPlatform pc;
    Show show{*image, pc};

    explicit Player(std::initializer_list<TuneEvent> events, std::uint8_t musicOn = 1) {
        initShowImage(*image);
        std::size_t i = 0;
        for (const auto& e : events) {
            setTuneEvent(*image, i++, e);
        }
        // Must be set before initTune, which takes the tune's length from this header count.
        image->setTuneHeaderCount(static_cast<std::uint16_t>(events.size()));
        image->musicOn = musicOn;
        initTune(show);
    }
    // One character a tick: 'S' sounding after the tick, '-' silent.
    std::string ticks(unsigned n) {
        std::string out;
        for (unsigned k = 0; k < n; ++k) {
            onTimerTick(show);
            // Sampled after the whole tick, so a note that ends and a next one that starts within
            // the same tick read as unbroken sound.
            out += pc.sounding ? 'S' : '-';
        }
        return out;
    }
    // The M command's three cases, in their order of stores.
    void music(std::uint8_t n) {
        if (n == 2) {
            pc.speakerOff();
            // One before event 0: the next advance wraps to 0. The tick count is left alone, so
            // the event under way still runs its length.
            image->tunePos.set(0xFFFF);
            image->musicOn = 1;
        } else {
            // Stores only the flag; with 0, it is the next tick that turns the speaker off.
            image->musicOn = n;
        }
    }
};

TuneEvent note(std::uint8_t octave, std::uint8_t pitch, std::uint8_t articulation,
               std::uint16_t duration) {
    return {octave, pitch, articulation, duration};
}

TEST(TunePlayer, PlaysTheFrequencyOfOctaveAndSemitone) {
    struct Case {
        std::uint8_t octave, pitch;
        std::uint16_t hz;
    };
    // Pitch 1 is C and octave 3 holds the 440 Hz A, so 3/10 gives 440 and 3/1 gives middle C, 262.
    constexpr Case cases[] = {{3, 10, 440}, {0, 1, 33}, {8, 12, 15803}, {3, 1, 262}, {4, 2, 554}};
    for (const auto& c : cases) {
        Player p({note(c.octave, c.pitch, 0, 96)});
        EXPECT_EQ(p.ticks(1), "S");
        EXPECT_EQ(p.pc.tones, std::vector<std::uint16_t>{c.hz})
            << int{c.octave} << "/" << int{c.pitch};
    }
}

TEST(TunePlayer, AnEventLastsDurationOverFortyEightTicksAndAtLeastOne) {
    struct Case {
        std::uint16_t duration;
        unsigned ticks;
    };
    // Whole division by 48 with a floor of one tick: 95 gives 1, 96 gives 2. The last case gives
    // 256, which a count kept in eight bits would lose.
    constexpr Case cases[] = {{0, 1},    {1, 1},          {47, 1},
                              {48, 1},   {95, 1},         {96, 2},
                              {480, 10}, {48 * 255, 255}, {48 * 256 + 47, 256}};
    for (const auto& c : cases) {
        Player p({note(3, 1, 0, c.duration), note(3, 5, 0, 48)});
        p.ticks(1);  // event 0 starts
        unsigned n = 1;
        // The second tone marks the end of event 0. For duration 96 it comes on tick 3, so n - 1 =
        // 2. The limit ends the loop if no second tone ever comes.
        while (p.pc.tones.size() < 2 && n < 1000) {
            p.ticks(1);
            ++n;
        }
        EXPECT_EQ(n - 1, c.ticks) << "duration " << c.duration;
    }
}

TEST(TunePlayer, ArticulationSilencesTheTailOfTheEvent) {
    struct Case {
        std::uint8_t articulation;
        std::string seven;  // the ticks of a 7-tick note followed by a 1-tick note
    };
    const Case cases[] = {
        {0, "SSSSSSSS"},  // the next note starts in the same call: no gap
        {5, "SSS----S"},  // 7 * 5 / 10 = 3 ticks sound
        {9, "S------S"},  // 7 * 1 / 10 = 0: until the next tick
        {10, "S------S"},
    };
    for (const auto& c : cases) {
        Player p({note(3, 10, c.articulation, 7 * 48), note(3, 1, 0, 48)});
        EXPECT_EQ(p.ticks(8), c.seven) << int{c.articulation};
        EXPECT_EQ(p.pc.tones.size(), 2u) << int{c.articulation};
    }
}

TEST(TunePlayer, RestsAreSilentForTheirLength) {
    // Pitches 1 to 12 are the semitones; 0 and 13 to 15 are rests that take their time without
    // setting a tone.
    for (std::uint8_t pitch : {0, 13, 14, 15}) {
        Player p({note(3, pitch, 0, 3 * 48), note(3, 1, 0, 48)});
        EXPECT_EQ(p.ticks(4), "---S") << int{pitch};
        EXPECT_EQ(p.pc.tones.size(), 1u) << int{pitch};
    }
}

TEST(TunePlayer, AfterTheLastEventComesEventZeroWithANewTone) {
    Player one({note(3, 10, 0, 96)});
    EXPECT_EQ(one.ticks(6), "SSSSSS");
    // The two-tick event starts on ticks 1, 3 and 5, setting its tone anew each time although the
    // pitch is unchanged.
    EXPECT_EQ(one.pc.tones, (std::vector<std::uint16_t>{440, 440, 440}));
    EXPECT_EQ(one.pc.starts, 3u);

    Player three({note(3, 1, 0, 48), note(3, 5, 0, 48), note(3, 8, 0, 48)});
    three.ticks(5);
    EXPECT_EQ(three.pc.tones, (std::vector<std::uint16_t>{262, 330, 392, 262, 330}));
    EXPECT_EQ(three.image->tunePos.get(), 1);
}

TEST(TunePlayer, MusicOffHoldsTheCountAndOnAgainWaitsOutTheInterruptedEvent) {
    Player p({note(3, 10, 0, 6 * 48), note(3, 1, 0, 48)});
    EXPECT_EQ(p.ticks(2), "SS");
    p.music(0);
    EXPECT_EQ(p.ticks(5), "-----");
    // The note's first tick leaves the count at 0 and the second makes it 1; the five ticks with
    // music off add nothing.
    EXPECT_EQ(p.image->tickCount.get(), 1);
    EXPECT_EQ(p.image->tunePos.get(), 0);
    p.music(1);
    // Ticks 2-5 of the six-tick note pass in silence; at 6 the next event starts.
    EXPECT_EQ(p.ticks(6), "----SS");
    EXPECT_EQ(p.pc.tones, (std::vector<std::uint16_t>{440, 262, 440}));
    p.music(1);  // on while on: nothing changes
    EXPECT_EQ(p.ticks(1), "S");
}

TEST(TunePlayer, RestartSilencesAtOnceAndStartsEventZeroWhenTheEventIsUp) {
    Player p({note(3, 10, 0, 48), note(3, 1, 0, 4 * 48), note(3, 5, 0, 48)});
    EXPECT_EQ(p.ticks(2), "SS");  // event 1 has run one of its four ticks
    p.music(2);
    EXPECT_FALSE(p.pc.sounding);
    EXPECT_EQ(p.ticks(4), "---S");
    EXPECT_EQ(p.pc.tones, (std::vector<std::uint16_t>{440, 262, 440}));

    Player never({note(3, 5, 0, 48), note(3, 10, 0, 48)}, 0);
    never.ticks(3);
    never.music(2);
    // No event had started, so there is nothing to wait out and event 0 plays on the first tick.
    EXPECT_EQ(never.ticks(1), "S");
    EXPECT_EQ(never.pc.tones, std::vector<std::uint16_t>{330});
}

TEST(TunePlayer, MusicOnWithAnEmptyTuneStaysSilentAndReturns) {
    Player p({});
    EXPECT_EQ(p.ticks(100), std::string(100, '-'));
    EXPECT_TRUE(p.pc.tones.empty());
    EXPECT_EQ(p.image->tunePos.get(), 0xFFFF);
}

// Events no valid tune holds stay inside the tune block and the tables.
TEST(TunePlayer, OutOfRangeEventsStayInsideTheBlockAndTables) {
    struct Case {
        TuneEvent event;
        std::uint16_t hz;
        std::string ticks;
    };
    const Case cases[] = {
        {note(9, 10, 0, 96), 14079, "SS"},  // octave 9 plays in octave 8
        {note(255, 1, 0, 96), 8372, "SS"},
        {note(3, 10, 11, 3 * 48), 440, "S--"},  // articulation 11-15 as 10
        {note(3, 10, 15, 3 * 48), 440, "S--"},
    };
    for (const auto& c : cases) {
        Player p({c.event, note(3, 1, 0, 48)});
        EXPECT_EQ(p.ticks(static_cast<unsigned>(c.ticks.size())), c.ticks)
            << int{c.event.octave} << "/" << int{c.event.articulation};
        ASSERT_FALSE(p.pc.tones.empty());
        EXPECT_EQ(p.pc.tones[0], c.hz);
    }

    // The longest duration: 65535 / 48 = 1365 ticks, no wrap.
    Player longest({note(3, 10, 0, 0xFFFF), note(3, 1, 0, 48)});
    // Event 0 fills ticks 1 to 1365, so the next tone may come only on tick 1366.
    longest.ticks(1365);
    EXPECT_EQ(longest.pc.tones.size(), 1u);
    longest.ticks(1);
    EXPECT_EQ(longest.pc.tones.size(), 2u);

    // A count above the block's 2491 events wraps after the last event that fits.
    Player big({note(3, 10, 0, 48)});
    big.image->setTuneHeaderCount(60000);
    initTune(big.show);
    // The length is stored as given; the limit applies when the position advances.
    EXPECT_EQ(big.image->tuneLength.get(), 60000);
    setTuneEvent(*big.image, kTuneCapacity - 1, note(3, 1, 0, 48));
    // The first tick moves on to the last event that fits, 262 Hz, and the second wraps to event
    // 0, 440 Hz.
    big.image->tunePos.set(kTuneCapacity - 2);
    big.ticks(2);
    EXPECT_EQ(big.pc.tones, (std::vector<std::uint16_t>{262, 440}));
    EXPECT_EQ(big.image->tunePos.get(), 0);
}

}  // namespace
}  // namespace marquee
