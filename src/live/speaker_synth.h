// The PC speaker as sound: the machine's timeline of speaker changes turned into 16-bit mono
// samples at 48 kHz, the one synthesis behind every output (the window, WAV files, exports).
//
// The square wave is drawn band-limited: each edge is a step smoothed by a windowed sinc, so
// high notes do not fold back into whistles and edges fall between samples. A tone fades in
// and out over a millisecond and a half so that starting or stopping it does not click, and
// the result goes through a small speaker's response: a gentle low-pass and a high-pass that
// keeps the output centred on zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace marquee {

class SpeakerSynth {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr std::size_t kBlock = 1024;
    // Samples come out this many samples after their moment: the smoothing of an edge
    // reaches this far ahead of it.
    static constexpr int kDelaySamples = 24;

    // Receives the samples in blocks of at most kBlock.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void samples(const std::int16_t* data, std::size_t count) = 0;
    };

    // The speaker's high-pass lets the output swing past the square wave's level: an edge that
    // comes as the response to the last one overshoots reaches 2.45 times it. At this level
    // no tone and no change of tones drives the output past 90% of full scale: the loudest
    // that stays clean, volume 100 of a live player.
    static constexpr double kLoudestClean = 0.36;
    // Beyond 90% of full scale (only levels above kLoudestClean get there) the output bends
    // smoothly towards full scale instead of being cut off flat.
    static constexpr double kKnee = 0.9;

    // `amplitude` is the square wave's level as a fraction of full scale.
    explicit SpeakerSynth(double amplitude = 0.5);

    // The speaker changes at `timePs`: samples up to then are produced first.
    void change(std::int64_t timePs, bool sounding, std::uint16_t divisor, Sink& sink);
    // Produces every sample whose moment lies at least kDelaySamples before `timePs`, then
    // flushes the block.
    void advance(std::int64_t timePs, Sink& sink);
    // The sound is over at `timePs`: produces every sample up to that moment, the delayed
    // ones included, as a file's last samples.
    void finish(std::int64_t timePs, Sink& sink);
    // The nearest whole number to `v`, halves away from zero: std::lround's result without its
    // library call, for any `v` well inside the 16-bit range (as samples are). The truncation
    // and the difference are exact there, so the two never disagree.
    static std::int16_t roundSample(double v) {
        const auto whole = static_cast<int>(v);
        const double rest = v - whole;
        return static_cast<std::int16_t>(whole + (rest >= 0.5) - (rest <= -0.5));
    }

    // Samples produced so far; sample n stands for the moment n / kSampleRate seconds.
    std::uint64_t samplesProduced() const { return emitted_; }

private:
    static constexpr std::size_t kRing = 64;  // a power of two above the kernel's span
    static constexpr std::size_t kEnvelopeQueue = 8;

    void runUntil(double t, Sink& sink);
    void edge(double at, double height);
    // Produces every sample that lies at least kDelaySamples before `upTo`.
    void emitUntil(double upTo, Sink& sink);
    void flush(Sink& sink);

    double amplitude_;

    // The square wave before smoothing: its level and when it next flips.
    bool oscillating_ = false;
    double level_ = 0.0;
    double halfPeriod_ = 0.0;  // in samples
    double nextFlip_ = 0.0;    // in samples
    double stopAt_ = 0.0;      // in samples: the wave ends once its fade-out is over
    double now_ = 0.0;         // in samples: how far the edges are known

    // Smoothed edges, spread over the samples ahead; `settle_` holds each edge's full height
    // from the sample where its smoothing ends.
    std::array<double, kRing> spread_{};
    std::array<double, kRing> settle_{};
    double settled_ = 0.0;
    std::uint64_t emitted_ = 0;

    // Gate changes wait here until the samples they fade reach the output.
    struct GateChange {
        double at;  // in samples
        bool open;
    };
    std::array<GateChange, kEnvelopeQueue> gates_{};
    std::size_t gateHead_ = 0;
    std::size_t gateCount_ = 0;
    bool gateOpen_ = false;
    double envelope_ = 0.0;

    // Two biquads: the high-pass, then the low-pass (direct form I state).
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x);
    };
    Biquad highPass_;
    Biquad lowPass_;

    std::int16_t block_[kBlock] = {};
    std::size_t blockCount_ = 0;
};

}  // namespace marquee
