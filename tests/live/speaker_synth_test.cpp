#include "live/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "live/sound.h"
#include "platform/cost_model.h"

namespace marquee {
namespace {

constexpr std::int64_t kMs = cost::kPsPerSecond / 1000;

struct Collect final : SpeakerSynth::Sink {
    std::vector<std::int16_t> s;
    void samples(const std::int16_t* data, std::size_t count) override {
        s.insert(s.end(), data, data + count);
    }
};

std::uint16_t divisorFor(double hz) { return static_cast<std::uint16_t>(1193180 / hz); }

// Amplitude of one frequency over a span of samples (Goertzel), relative to full scale.
double level(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / SpeakerSynth::kSampleRate;
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s0 = s[i] / 32768.0 + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

// A tone from 10 ms to `offMs`, recorded to 500 ms.
std::vector<std::int16_t> tone(double hz, std::int64_t offMs = 400) {
    SpeakerSynth synth;
    Collect out;
    synth.change(10 * kMs, true, divisorFor(hz), out);
    synth.change(offMs * kMs, false, divisorFor(hz), out);
    synth.advance(500 * kMs, out);
    return out.s;
}

// Samples are rounded as std::lround rounds, halves away from zero, at the halves and on
// either side of them, through the whole 16-bit range.
TEST(SpeakerSynth, RoundsSamplesAsLroundDoes) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -1.5,
                                  2.5,
                                  -2.5,
                                  32766.5,
                                  -32767.5,
                                  32767.0,
                                  -32768.0,
                                  0.49999999999999994,
                                  -0.49999999999999994};
    for (int i = -32768; i < 32767; i += 7) {
        const double half = i + 0.5;
        values.insert(values.end(), {half, std::nextafter(half, -1e9), std::nextafter(half, 1e9),
                                     i + 0.25, i + 0.75, static_cast<double>(i)});
    }
    for (const double v : values) {
        ASSERT_EQ(SpeakerSynth::roundSample(v), static_cast<std::int16_t>(std::lround(v))) << v;
    }
}

TEST(SpeakerSynth, PlaysTheToneAtItsPitchAndNothingWhenOff) {
    for (double hz : {110.0, 440.0, 2000.0}) {
        const auto s = tone(hz);
        const double actual = 1193180.0 / divisorFor(hz);
        // 100-300 ms: steady tone.
        EXPECT_GT(level(s, 4800, 14400, actual), 0.2) << hz;
        EXPECT_LT(level(s, 4800, 14400, actual * 1.5), 0.01) << hz;
    }
    SpeakerSynth synth;
    Collect out;
    synth.change(10 * kMs, false, divisorFor(440), out);
    synth.advance(100 * kMs, out);
    for (std::int16_t v : out.s) {
        ASSERT_EQ(v, 0);
    }
}

TEST(SpeakerSynth, HighNotesDoNotFoldBackIntoWhistles) {
    // 7 kHz: its 5th harmonic, 35 kHz, would fold to 13 kHz and its 7th, 49 kHz, to 1 kHz.
    const auto s = tone(1193180.0 / divisorFor(7000) + 0.0);
    const double f = 1193180.0 / divisorFor(7000);
    const double fundamental = level(s, 4800, 14400, f);
    for (double harmonic : {5.0, 7.0, 9.0}) {
        const double folded = std::abs(SpeakerSynth::kSampleRate - harmonic * f);
        EXPECT_LT(level(s, 4800, 14400, folded), fundamental * 1e-3) << harmonic;
    }
    // Beyond hearing the speaker is as silent as it sounds.
    SpeakerSynth synth;
    Collect out;
    synth.change(10 * kMs, true, 18, out);
    synth.advance(100 * kMs, out);
    for (std::int16_t v : out.s) {
        ASSERT_LT(std::abs(v), 40);
    }
}

TEST(SpeakerSynth, StartsAndStopsWithoutAClick) {
    const auto s = tone(300.0, 200);
    // Steady state: the largest change from one sample to the next.
    int steady = 0;
    for (std::size_t i = 4800; i < 9000; ++i) {
        steady = std::max(steady, std::abs(s[i] - s[i - 1]));
    }
    for (std::size_t at : {std::size_t{480}, std::size_t{9600}}) {  // start and stop
        for (std::size_t i = at - 100; i < at + 400; ++i) {
            EXPECT_LE(std::abs(s[i] - s[i - 1]), steady) << "sample " << i;
        }
    }
    // After the stop the output settles to silence, not to an offset.
    for (std::size_t i = 9600 + 2400; i < s.size(); ++i) {
        ASSERT_LT(std::abs(s[i]), 60) << "sample " << i;
    }
}

TEST(SpeakerSynth, OutputDoesNotDependOnHowTimeIsHandedIn) {
    // The window advances a little at every wait, the recorder once at the end.
    SpeakerSynth once;
    SpeakerSynth steps;
    Collect a;
    Collect b;
    const std::int64_t changes[][2] = {
        {3 * kMs + 17, 1}, {55 * kMs, 0}, {60 * kMs, 1}, {90 * kMs, 0}};
    for (const auto& c : changes) {
        once.change(c[0], c[1] != 0, 2711, a);
    }
    once.advance(200 * kMs, a);
    std::size_t next = 0;
    for (std::int64_t t = 0; t <= 200 * kMs; t += 7 * kMs / 3) {
        while (next < 4 && changes[next][0] <= t) {
            steps.change(changes[next][0], changes[next][1] != 0, 2711, b);
            ++next;
        }
        steps.advance(t, b);
    }
    steps.advance(200 * kMs, b);
    ASSERT_EQ(a.s.size(), b.s.size());
    EXPECT_EQ(a.s, b.s);
    // Sample n stands for n / 48000 s and comes out once its smoothing is complete.
    EXPECT_EQ(once.samplesProduced(), 9600u - SpeakerSynth::kDelaySamples + 1);
}

TEST(SpeakerSynth, AGateToggledFasterThanTheFadeStaysBounded) {
    SpeakerSynth synth;
    Collect out;
    for (std::int64_t t = 0; t < 20 * kMs; t += kMs / 100) {
        synth.change(t, (t / (kMs / 100)) % 2 == 0, 100, out);
    }
    synth.advance(40 * kMs, out);
    EXPECT_EQ(out.s.size(), 1920u - SpeakerSynth::kDelaySamples + 1);
}

// Every sample of a script that takes each path once: an edge reaching back before the stream,
// the lowest and an inaudible tone, a gate toggled faster than its queue holds, a tone started
// again under its own fade-out, time handed in unevenly, and a level that drives the output past
// the knee. The fingerprint pins the samples, so that a faster synthesis cannot change one; a
// deliberate change of the sound changes it here too.
TEST(SpeakerSynth, EverySampleOfAMixedScriptStaysAsItWas) {
    struct Case {
        double amplitude;
        std::uint64_t fingerprint;
    };
    for (const Case c : {Case{0.5, 3173915643852054890ull}, Case{1.0, 13917793030258931416ull}}) {
        SpeakerSynth synth(c.amplitude);
        Collect out;
        synth.change(0, true, 1193, out);
        synth.change(7 * kMs + 13, true, 0, out);
        synth.change(30 * kMs, true, 40, out);
        synth.change(31 * kMs, true, 2711, out);
        synth.advance(33 * kMs + 777, out);
        for (int i = 0; i < 12; ++i) {
            synth.change(40 * kMs + i * (kMs / 100), i % 2 == 0, 907, out);
        }
        synth.change(60 * kMs, false, 907, out);
        synth.advance(60 * kMs + kMs / 3, out);
        synth.change(61 * kMs, true, 500, out);
        for (std::int64_t t = 61 * kMs; t < 90 * kMs; t += 5 * kMs / 7) {
            synth.advance(t, out);
        }
        synth.change(90 * kMs, false, 500, out);
        synth.change(95 * kMs, true, 13'000, out);
        synth.change(180 * kMs, false, 13'000, out);
        synth.finish(250 * kMs, out);
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (const std::int16_t v : out.s) {
            h = (h ^ static_cast<std::uint16_t>(v)) * 1099511628211ull;
        }
        EXPECT_EQ(out.s.size(), 12'001u) << c.amplitude;
        EXPECT_EQ(h, c.fingerprint) << c.amplitude;
    }
}

// A loud tune: low notes, whose long half waves let the speaker's high-pass swing furthest,
// and notes that change in the middle of a wave, the worst the filters make of a square wave.
// At volume 100 it is loud and never reaches the knee, let alone full scale; at a level above
// the clean one the peaks bend below full scale instead of being cut off flat.
TEST(SpeakerSynth, VolumeHundredIsLoudAndClean) {
    struct Note {
        double hz;
        std::int64_t ms;  // how long it sounds; 0: a rest of 40 ms
    };
    const Note tune[] = {{55, 300}, {0, 0}, {41, 250}, {139, 37}, {65, 91},  {139, 37},  {65, 91},
                         {98, 120}, {0, 0}, {33, 400}, {77, 23},  {33, 300}, {110, 200}, {0, 0}};
    auto play = [&tune](double amplitude) {
        SpeakerSynth synth(amplitude);
        Collect out;
        std::int64_t t = 10 * kMs;
        for (const Note& n : tune) {
            synth.change(t, n.hz > 0, divisorFor(n.hz > 0 ? n.hz : 440), out);
            t += (n.hz > 0 ? n.ms : 40) * kMs;
        }
        synth.change(t, false, divisorFor(440), out);
        synth.finish(t + 200 * kMs, out);
        int peak = 0;
        for (std::int16_t v : out.s) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        return peak;
    };
    const int loudest = play(speakerAmplitudeForVolume(100));
    EXPECT_LT(loudest, static_cast<int>(SpeakerSynth::kKnee * 32767));
    EXPECT_GT(loudest, static_cast<int>(0.8 * 32767)) << "not loud";
    EXPECT_LT(play(speakerAmplitudeForVolume(50)), loudest * 0.51);
    EXPECT_EQ(play(speakerAmplitudeForVolume(0)), 0);
    const int overdriven = play(0.5);  // the level of exports
    EXPECT_LT(overdriven, 32767);
    EXPECT_GT(overdriven, static_cast<int>(SpeakerSynth::kKnee * 32767));
}

}  // namespace
}  // namespace marquee
