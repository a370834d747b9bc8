#include "live/realtime.h"

#include <algorithm>
#include <cmath>

#include "live/speaker_synth.h"

namespace marquee {

namespace {

constexpr std::int64_t kPsPerNs = 1000;

__extension__ typedef __int128 Wide;

}  // namespace

void WallPacer::start(std::int64_t wallNs, std::int64_t virtualPs) {
    offsetNs_ = wallNs - virtualPs / kPsPerNs;
}

std::int64_t WallPacer::wallAt(std::int64_t virtualPs) const {
    return virtualPs / kPsPerNs + offsetNs_;
}

std::int64_t WallPacer::virtualAt(std::int64_t wallNs) const {
    return (wallNs - offsetNs_) * kPsPerNs;
}

std::int64_t WallPacer::waitNs(std::int64_t wallNs, std::int64_t untilPs) {
    const std::int64_t due = wallAt(untilPs);
    if (wallNs - due > kResyncNs) {
        offsetNs_ += wallNs - due;
        ++resyncs_;
        return 0;
    }
    return std::max<std::int64_t>(0, due - wallNs);
}

void SampleQueue::push(const std::int16_t* data, std::size_t count) {
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::size_t room = kCapacity - static_cast<std::size_t>(w - r);
    const std::size_t n = std::min(count, room);
    for (std::size_t i = 0; i < n; ++i) {
        ring_[(w + i) % kCapacity] = data[i];
    }
    if (n < count) {
        // Counted, so that the samples written after them still play at their own moments.
        dropped_.store(dropped_.load(std::memory_order_relaxed) + (count - n),
                       std::memory_order_relaxed);
    }
    write_.store(w + n, std::memory_order_release);
}

void SampleQueue::setTiming(std::int64_t offsetNs, std::int64_t latencySamples) {
    offsetNs_.store(offsetNs, std::memory_order_relaxed);
    latencySamples_.store(latencySamples, std::memory_order_relaxed);
    timed_.store(true, std::memory_order_release);
}

void SampleQueue::pull(std::int16_t* out, std::size_t count, std::int64_t wallNs) {
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    double step = 1.0;
    if (timed_.load(std::memory_order_acquire)) {
        const std::int64_t sinceNs = wallNs - offsetNs_.load(std::memory_order_relaxed);
        const auto target =
            static_cast<double>(static_cast<std::int64_t>(
                static_cast<Wide>(sinceNs) * SpeakerSynth::kSampleRate / 1'000'000'000)) -
            static_cast<double>(latencySamples_.load(std::memory_order_relaxed)) -
            static_cast<double>(dropped_.load(std::memory_order_relaxed));
        if (!aligned_) {
            // The first block starts where the wall clock stands, not a latency away.
            position_ = std::clamp(target, 0.0, static_cast<double>(w));
            behind_ = 0.0;
            aligned_ = true;
        }
        const double behind = target - position_;
        if (target < 0.0) {
            // Nothing is due yet: hold until the first sample's moment.
            step = 0.0;
        } else if (behind > kJumpSamples || behind < -kJumpSamples) {
            // After a resynchronisation: start again at the present, as far as it is written.
            position_ = std::clamp(target, 0.0, static_cast<double>(w));
            behind_ = 0.0;
        } else {
            // Play a little faster or slower until the device stands where the wall clock
            // says: a fraction of a percent, never enough to be heard as a change of pitch.
            // The distance is smoothed over a few dozen blocks, so the callback's own jitter
            // does not wobble the pitch.
            behind_ += (behind - behind_) * 0.05;
            step += std::clamp(behind_ / kSettleSamples, -kMaxRateChange, kMaxRateChange);
        }
    }
    const bool fading =
        fading_.load(std::memory_order_relaxed) || holding_.load(std::memory_order_relaxed);
    // Positions stay far below 2^63: the signed conversions, which the processor does in one
    // step, give the same numbers as unsigned ones.
    const auto written = static_cast<std::int64_t>(w);
    // The loops work on locals, which the stores into `out` could otherwise alias.
    double position = position_;
    double held = held_;
    std::size_t i = 0;
    if (!fading && fadeGain_ == 1.0 && count > 0 && position >= 0.0) {
        // The common case, playing at full gain with the samples written: the gain stays 1 and
        // multiplying by it changes no value, so this loop leaves both out. It follows the
        // whole part of the position by counting instead of converting, and reuses each sample
        // read as the next pair's first: the same numbers, fewer conversions. It stops where
        // the written samples run out; the general loop below goes on from there.
        auto at = static_cast<std::int64_t>(position);
        if (at + 1 < written) {
            auto whole = static_cast<double>(at);  // exactly `at`
            double a = ring_[static_cast<std::uint64_t>(at) % kCapacity];
            double b = ring_[static_cast<std::uint64_t>(at + 1) % kCapacity];
            for (;;) {
                held = a + (b - a) * (position - whole);
                position += step;
                out[i] = SpeakerSynth::roundSample(held);
                if (++i == count) {
                    break;
                }
                // Steps stay within half a percent of one sample: the whole part moves on by
                // one, now and then by none or two.
                while (position >= whole + 1.0) {
                    whole += 1.0;
                    ++at;
                    a = b;
                    if (at + 1 >= written) {
                        break;
                    }
                    b = ring_[static_cast<std::uint64_t>(at + 1) % kCapacity];
                }
                if (at + 1 >= written) {
                    break;
                }
            }
        }
    }
    double fadeGain = fadeGain_;
    for (; i < count; ++i) {
        const auto at = static_cast<std::int64_t>(position);
        if (at + 1 < written) {
            const double f = position - static_cast<double>(at);
            const double a = ring_[static_cast<std::uint64_t>(at) % kCapacity];
            const double b = ring_[static_cast<std::uint64_t>(at + 1) % kCapacity];
            held = a + (b - a) * f;
            position += step;
        } else if (at < written) {
            held = ring_[static_cast<std::uint64_t>(at) % kCapacity];
        }
        // Otherwise the producer is late: the last level holds.
        if (fading) {
            fadeGain = std::max(0.0, fadeGain - 1.0 / 240.0);
        } else if (fadeGain < 1.0) {
            fadeGain = std::min(1.0, fadeGain + 1.0 / 240.0);
        }
        out[i] = SpeakerSynth::roundSample(held * fadeGain);
    }
    position_ = position;
    held_ = held;
    fadeGain_ = fadeGain;
    read_.store(std::min<std::uint64_t>(static_cast<std::uint64_t>(position_), w),
                std::memory_order_release);
}

}  // namespace marquee
