// The speaker of a live player: the synthesis runs on the show's thread and fills a queue,
// and the host's audio device drains it on its own thread (or the same one) through pull().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "live/realtime.h"
#include "live/speaker_synth.h"

namespace marquee {

class LiveSound final : public SpeakerSynth::Sink {
public:
    // From a speaker change in virtual time to the device: room for the show's thread to be
    // late by a host refresh, plus the device's own block.
    static constexpr std::int64_t kLatencySamples = 960;  // 20 ms
    // How long the fade of fadeOut() takes to reach the device, with room to spare.
    static constexpr std::int64_t kFadeNs = 8'000'000;

    // `amplitude` is the square wave's level as a fraction of full scale; `latencySamples`
    // the time from a speaker change to the device, for a host that hands samples over in
    // larger steps than an audio callback's.
    explicit LiveSound(double amplitude, std::int64_t latencySamples = kLatencySamples);
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    // The device's side, from any one thread: `count` samples for playing from wall time
    // `wallNs` on. While renew() replaces the queue it gets silence rather than waiting.
    void pull(std::int16_t* out, std::size_t count, std::int64_t wallNs);

    // The show's side. Virtual time 0 is wall time `offsetNs` (again, after a resync).
    void start(std::int64_t offsetNs);
    // The speaker changes at `timePs`; advance() sends out what is known up to `timePs`.
    void change(std::int64_t timePs, bool sounding, std::uint16_t divisor);
    void advance(std::int64_t timePs);
    // The show is over or abandoned: the sound fades out within kFadeNs.
    void fadeOut();
    // The show is paused (true) or goes on (false): silence meanwhile, without a click.
    void hold(bool on);
    // A new machine's clock starts from zero again: a fresh synthesiser and queue. Call it
    // once the fade is over; start() then times the new show.
    void renew();

    void samples(const std::int16_t* data, std::size_t count) override;

private:
    double amplitude_;
    std::int64_t latencySamples_;
    SpeakerSynth synth_;
    // Replaced only under the lock, which pull() only tries for, so the device never waits.
    std::unique_ptr<SampleQueue> queue_ = std::make_unique<SampleQueue>();
    std::mutex swap_;
};

}  // namespace marquee
