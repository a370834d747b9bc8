#include "live/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/cost_model.h"

namespace marquee {

namespace {

constexpr double kSampleRate = SpeakerSynth::kSampleRate;
// The smoothing kernel spans this many samples each side of an edge, and is tabulated at
// kPhases points per sample.
constexpr int kHalfSpan = SpeakerSynth::kDelaySamples;
constexpr int kPhases = 64;
// The kernel passes up to here and stops well before half the sample rate, where folding
// would begin.
constexpr double kCutoffHz = 18'500.0;
// Above this a tone is beyond hearing; it is played as the silence it sounds like.
constexpr double kHighestToneHz = 20'000.0;
// Fade in and out, in samples (1.5 ms).
constexpr double kFadeSamples = 72.0;
// A small speaker: little below its cone's resonance, gently less above a few kHz.
constexpr double kHighPassHz = 60.0;
constexpr double kLowPassHz = 5'000.0;

constexpr double kNever = std::numeric_limits<double>::infinity();

// The smoothed unit step: the running integral of a Blackman-windowed sinc, from 0 at
// -kHalfSpan samples to 1 at +kHalfSpan.
const std::vector<double>& stepTable() {
    static const std::vector<double> table = [] {
        constexpr int points = 2 * kHalfSpan * kPhases;
        constexpr int sub = 8;  // integration steps per table point
        const double fc = kCutoffHz / kSampleRate;
        auto kernel = [fc](double u) {
            const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * u / kHalfSpan) +
                             0.08 * std::cos(2.0 * std::numbers::pi * u / kHalfSpan);
            const double a = 2.0 * std::numbers::pi * fc * u;
            const double sinc = u == 0.0 ? 1.0 : std::sin(a) / a;
            return 2.0 * fc * sinc * w;
        };
        std::vector<double> t(points + 1);
        double sum = 0.0;
        const double h = 1.0 / (kPhases * sub);
        t[0] = 0.0;
        for (int i = 0; i < points; ++i) {
            for (int s = 0; s < sub; ++s) {
                const double u0 = -kHalfSpan + (i * sub + s) * h;
                sum += 0.5 * (kernel(u0) + kernel(u0 + h)) * h;
            }
            t[static_cast<std::size_t>(i + 1)] = sum;
        }
        for (double& v : t) {
            v /= sum;
        }
        return t;
    }();
    return table;
}

// Butterworth sections (bilinear transform, Q = 1/sqrt 2).
struct Coefficients {
    double b0, b1, b2, a1, a2;
};

Coefficients lowPass(double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kSampleRate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
            (1.0 - alpha) / a0};
}

Coefficients highPass(double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kSampleRate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
            (1.0 - alpha) / a0};
}

double toSamples(std::int64_t ps) {
    // Split so that hours of show keep sub-sample precision.
    const std::int64_t whole = ps / cost::kPsPerSecond;
    const std::int64_t rest = ps % cost::kPsPerSecond;
    return static_cast<double>(whole) * kSampleRate +
           static_cast<double>(rest) * kSampleRate / static_cast<double>(cost::kPsPerSecond);
}

}  // namespace

double SpeakerSynth::Biquad::run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

SpeakerSynth::SpeakerSynth(double amplitude) : amplitude_(amplitude) {
    const Coefficients hp = highPass(kHighPassHz);
    const Coefficients lp = lowPass(kLowPassHz);
    highPass_ = Biquad{hp.b0, hp.b1, hp.b2, hp.a1, hp.a2};
    lowPass_ = Biquad{lp.b0, lp.b1, lp.b2, lp.a1, lp.a2};
    stepTable();
}

void SpeakerSynth::change(std::int64_t timePs, bool sounding, std::uint16_t divisor, Sink& sink) {
    const double t = std::max(toSamples(timePs), now_);
    runUntil(t, sink);
    bool open = sounding;
    if (sounding) {
        const double hz =
            static_cast<double>(cost::kToneClockHz) / (divisor == 0 ? 65536.0 : divisor);
        if (hz > kHighestToneHz) {
            edge(t, -level_);
            level_ = 0.0;
            oscillating_ = false;
        } else {
            // PIT mode 3 starts its output high when the gate opens or a new count is loaded.
            edge(t, 1.0 - level_);
            level_ = 1.0;
            halfPeriod_ = kSampleRate / hz / 2.0;
            nextFlip_ = t + halfPeriod_;
            stopAt_ = kNever;
            oscillating_ = true;
        }
    } else if (oscillating_) {
        // The wave goes on under the fade-out and ends once the fade is silent.
        stopAt_ = std::min(stopAt_, t + kFadeSamples + kHalfSpan + 1.0);
    }
    if (gateCount_ == kEnvelopeQueue) {
        // Only a gate toggled many times within half a millisecond gets here: take the
        // oldest change at once.
        gateOpen_ = gates_[gateHead_].open;
        gateHead_ = (gateHead_ + 1) % kEnvelopeQueue;
        --gateCount_;
    }
    gates_[(gateHead_ + gateCount_) % kEnvelopeQueue] = {t, open};
    ++gateCount_;
}

void SpeakerSynth::advance(std::int64_t timePs, Sink& sink) {
    runUntil(std::max(toSamples(timePs), now_), sink);
    flush(sink);
}

void SpeakerSynth::finish(std::int64_t timePs, Sink& sink) {
    // 24 samples at 48 kHz are exactly half a millisecond.
    constexpr std::int64_t delayPs = 500'000'000;
    static_assert(kDelaySamples * 1'000'000'000'000LL / kSampleRate == delayPs);
    advance(timePs + delayPs, sink);
}

void SpeakerSynth::runUntil(double t, Sink& sink) {
    for (;;) {
        const double next = oscillating_ ? std::min(nextFlip_, stopAt_) : kNever;
        const double upTo = std::min(next, t);
        // Every edge before upTo is placed, so samples up to kDelaySamples before it are final.
        emitUntil(upTo, sink);
        now_ = std::max(now_, upTo);
        if (next >= t) {
            return;
        }
        if (next == stopAt_) {
            edge(next, -level_);
            level_ = 0.0;
            oscillating_ = false;
        } else {
            edge(next, -2.0 * level_);
            level_ = -level_;
            nextFlip_ += halfPeriod_;
        }
    }
}

void SpeakerSynth::edge(double at, double height) {
    if (height == 0.0) {
        return;
    }
    const auto& table = stepTable();
    const double base = std::floor(at);
    const double frac = at - base;
    const auto first = static_cast<std::int64_t>(base) - (kHalfSpan - 1);
    // Sample first + k lies (k - kHalfSpan + 1 - frac) samples from the edge.
    const double p = (1.0 - frac) * kPhases;
    const auto i0 = static_cast<std::size_t>(p);
    const double f = p - static_cast<double>(i0);
    constexpr std::int64_t span = 2 * kHalfSpan;
    // An edge in the first samples reaches back before the stream began: those taps are left
    // out. Taps whose point lies past the table's last (only the final one, and only for an
    // edge exactly on a sample) have settled: the step is whole there.
    const std::int64_t from = std::clamp<std::int64_t>(-first, 0, span);
    const std::int64_t inTable = std::clamp<std::int64_t>(
        (static_cast<std::int64_t>(table.size()) - 2 - static_cast<std::int64_t>(i0)) / kPhases + 1,
        0, span);
    const double* const t = table.data();
    for (std::int64_t k = from; k < inTable; ++k) {
        const std::size_t i = i0 + static_cast<std::size_t>(k) * kPhases;
        const double s = t[i] + (t[i + 1] - t[i]) * f;
        spread_[static_cast<std::size_t>(first + k) % kRing] += height * s;
    }
    for (std::int64_t k = std::max(from, inTable); k < span; ++k) {
        spread_[static_cast<std::size_t>(first + k) % kRing] += height;
    }
    settle_[static_cast<std::size_t>(first + 2 * kHalfSpan) % kRing] += height;
}

namespace {

// The first sample n for which `at <= n` holds, `at` a moment in samples. Sample numbers stay
// far below 2^53, where they and their doubles are exact.
std::uint64_t firstSampleFrom(double at) {
    if (at <= 0.0) {
        return 0;
    }
    if (!(at < 0x1p62)) {  // never, or not within any show's length
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(std::ceil(at));
}

}  // namespace

void SpeakerSynth::emitUntil(double upTo, Sink& sink) {
    // Sample n is due once n + kDelaySamples <= upTo: every n below `end`.
    const std::uint64_t end =
        !(upTo >= kDelaySamples) ? 0
        : upTo >= 0x1p62         ? std::uint64_t{1} << 62
                                 : static_cast<std::uint64_t>(std::floor(upTo)) - kDelaySamples + 1;
    // The run's state lives in locals, so that the compiler keeps it in registers: the stores
    // into the rings could otherwise alias it. The members are brought up to date before a
    // block goes to the sink and once the run is over. Each sample is the same arithmetic in
    // the same order as one computed on its own.
    std::uint64_t n = 0;
    double settled = 0.0;
    double envelope = 0.0;
    bool gateOpen = false;
    Biquad hp = highPass_;
    Biquad lp = lowPass_;
    std::size_t count = 0;
    const double amplitude = amplitude_;
    double scaled[kBlock];  // a run's samples before rounding, where they go in the block
    const auto load = [&] {
        n = emitted_;
        settled = settled_;
        envelope = envelope_;
        gateOpen = gateOpen_;
        hp = highPass_;
        lp = lowPass_;
        count = blockCount_;
    };
    const auto store = [&] {
        emitted_ = n;
        settled_ = settled;
        envelope_ = envelope;
        gateOpen_ = gateOpen;
        highPass_ = hp;
        lowPass_ = lp;
        blockCount_ = count;
    };
    load();
    while (n < end) {
        // A gate change takes effect from the first sample at or after its moment; the queue
        // only grows between runs, so it is looked at only where a change falls.
        while (gateCount_ > 0 && firstSampleFrom(gates_[gateHead_].at) <= n) {
            gateOpen = gates_[gateHead_].open;
            gateHead_ = (gateHead_ + 1) % kEnvelopeQueue;
            --gateCount_;
        }
        const std::uint64_t nextGate = gateCount_ > 0 ? firstSampleFrom(gates_[gateHead_].at)
                                                      : std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t stop = std::min({end, nextGate, n + (kBlock - count)});
        const std::size_t from = count;
        for (; n < stop; ++n) {
            const std::size_t slot = n % kRing;
            settled += settle_[slot];
            const double wave = settled + spread_[slot];
            settle_[slot] = 0.0;
            spread_[slot] = 0.0;

            envelope = gateOpen ? std::min(1.0, envelope + 1.0 / kFadeSamples)
                                : std::max(0.0, envelope - 1.0 / kFadeSamples);
            const double shaped = envelope * envelope * (3.0 - 2.0 * envelope);

            const double y = lp.run(hp.run(wave * shaped));
            double v = y * amplitude;
            if (std::abs(v) > kKnee) {
                // What lies past the knee is squeezed into the room left above it.
                constexpr double room = 1.0 - kKnee;
                v = std::copysign(kKnee + room * std::tanh((std::abs(v) - kKnee) / room), v);
            }
            scaled[count++] = v * 32767.0;
        }
        // Rounded in a pass of their own, the samples leave the loop above shorter, so that
        // more of them are in flight at once, and this one free to work on several together.
        for (std::size_t i = from; i < count; ++i) {
            block_[i] = roundSample(scaled[i]);
        }
        if (count == kBlock) {
            store();
            flush(sink);
            load();
        }
    }
    store();
}

void SpeakerSynth::flush(Sink& sink) {
    if (blockCount_ > 0) {
        sink.samples(block_, blockCount_);
        blockCount_ = 0;
    }
}

}  // namespace marquee
