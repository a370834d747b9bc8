/*
 * Turns speaker changes into samples by integrating the square wave exactly. change and advance
 * both run advanceTo up to the given time, which adds up the wave piece by piece and emits a
 * sample whenever its period is complete. Times must not go backwards, since finished samples are
 * not revisited.
 */
#include "host/speaker_synth.h"

#include <algorithm>
#include <cmath>

#include "platform/cost_model.h"

namespace marquee {

namespace {

double seconds(std::int64_t ps) {
    return static_cast<double>(ps) / static_cast<double>(cost::kPsPerSecond);
}

}  // namespace

void SpeakerSynth::change(std::int64_t timePs, bool sounding, std::uint16_t divisor, Sink& sink) {
    const double t = seconds(timePs);
    // Must come first: the time up to here still belongs to the old tone.
    advanceTo(t, sink);
    // PIT mode 3 starts its output high when the gate opens or a new count is loaded.
    sounding_ = sounding;
    // A divisor of 0 counts as 65536, the longest period.
    period_ = (divisor == 0 ? 65536.0 : divisor) / static_cast<double>(cost::kToneClockHz);
    phaseOrigin_ = t;
}

void SpeakerSynth::advance(std::int64_t timePs, Sink& sink) {
    advanceTo(seconds(timePs), sink);
    flush(sink);
}

// The integral of the +1/-1 square wave from the phase origin, over [from, to).
double SpeakerSynth::integral(double from, double to) const {
    if (!sounding_ || to <= from) {
        return 0.0;
    }
    // A triangle: it rises to half a period at mid-cycle and falls back to 0 at the end, so whole
    // cycles cancel out.
    auto primitive = [this](double x) {
        const double u = (x - phaseOrigin_) / period_;
        const double f = u - std::floor(u);
        return period_ * (f < 0.5 ? f : 1.0 - f);
    };
    return primitive(to) - primitive(from);
}

void SpeakerSynth::advanceTo(double t, Sink& sink) {
    const double dt = 1.0 / kSampleRate;
    for (;;) {
        const double sampleEnd = static_cast<double>(sampleIndex_ + 1) * dt;
        const double segmentEnd = std::min(sampleEnd, t);
        if (segmentEnd > partialFrom_) {
            accumulated_ += integral(partialFrom_, segmentEnd);
            partialFrom_ = segmentEnd;
        }
        // The sample is not complete; its sum waits in accumulated_ for the next call.
        if (segmentEnd < sampleEnd) {
            break;
        }
        // The clamp absorbs rounding that would push the mean just past full scale.
        const double mean = std::clamp(accumulated_ / dt, -1.0, 1.0);
        emit(static_cast<std::int16_t>(std::lround(mean * amplitude_ * 32767.0)), sink);
        ++sampleIndex_;
        accumulated_ = 0.0;
    }
}

void SpeakerSynth::emit(std::int16_t sample, Sink& sink) {
    block_[blockCount_++] = sample;
    if (blockCount_ == kBlock) {
        flush(sink);
    }
}

void SpeakerSynth::flush(Sink& sink) {
    if (blockCount_ > 0) {
        sink.samples(block_, blockCount_);
        blockCount_ = 0;
    }
}

}  // namespace marquee
