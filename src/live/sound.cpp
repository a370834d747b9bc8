#include "live/sound.h"

#include <algorithm>

namespace marquee {

LiveSound::LiveSound(double amplitude, std::int64_t latencySamples)
    : amplitude_(amplitude), latencySamples_(latencySamples), synth_(amplitude) {}

void LiveSound::pull(std::int16_t* out, std::size_t count, std::int64_t wallNs) {
    std::unique_lock lock(swap_, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::fill(out, out + count, std::int16_t{0});
        return;
    }
    queue_->pull(out, count, wallNs);
}

void LiveSound::start(std::int64_t offsetNs) { queue_->setTiming(offsetNs, latencySamples_); }

void LiveSound::change(std::int64_t timePs, bool sounding, std::uint16_t divisor) {
    synth_.change(timePs, sounding, divisor, *this);
}

void LiveSound::advance(std::int64_t timePs) { synth_.advance(timePs, *this); }

void LiveSound::fadeOut() { queue_->fadeOut(); }

void LiveSound::hold(bool on) { queue_->hold(on); }

void LiveSound::renew() {
    auto fresh = std::make_unique<SampleQueue>();
    {
        const std::lock_guard lock(swap_);
        queue_.swap(fresh);
    }
    synth_ = SpeakerSynth(amplitude_);
}

void LiveSound::samples(const std::int16_t* data, std::size_t count) { queue_->push(data, count); }

}  // namespace marquee
