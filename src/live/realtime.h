// The two clocks of a real-time frontend kept together: the emulated PC's virtual time against
// the host's wall clock, and the speaker's samples against the audio device that plays them.
// Nothing here reads a clock or touches a device; the caller passes the times in.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace marquee {

// Virtual time follows the wall clock at a fixed offset. When the host falls far behind (a
// suspended laptop, a debugger, a stalled display), the offset moves up so that the machine
// carries on from where it is instead of rushing through the time it missed.
class WallPacer {
public:
    // Falling behind by more than this resynchronises.
    static constexpr std::int64_t kResyncNs = 60'000'000;

    // From now on, virtual `virtualPs` is wall `wallNs`.
    void start(std::int64_t wallNs, std::int64_t virtualPs);
    // Nanoseconds until virtual `untilPs` falls due at wall `wallNs` (0 when it has). A target
    // more than kResyncNs in the past moves the offset so that it falls due now.
    std::int64_t waitNs(std::int64_t wallNs, std::int64_t untilPs);
    // The wall time at which virtual `virtualPs` falls due.
    std::int64_t wallAt(std::int64_t virtualPs) const;
    // The virtual time that is due at wall `wallNs`.
    std::int64_t virtualAt(std::int64_t wallNs) const;
    std::uint64_t resyncs() const { return resyncs_; }

private:
    std::int64_t offsetNs_ = 0;  // wall ns minus virtual ns
    std::uint64_t resyncs_ = 0;
};

// The samples between the synthesiser on the show's thread and the audio device's callback
// on its own: a single-producer, single-consumer ring. Sample n stands for virtual time
// n / 48000 s; the consumer asks for the samples that should start playing now and gets them
// `latency` later than that. When the device's clock drifts against the wall clock it plays a
// little faster or slower (interpolating between samples) until they agree again; after the
// machine resynchronised it jumps; when the producer is late it holds the last level (never a
// click).
class SampleQueue {
public:
    static constexpr std::size_t kCapacity = 16384;  // 0.34 s at 48 kHz
    // Off by this many samples, the rate changes by 100 %; the change is held to a few
    // tenths of a percent, so a tone never drifts audibly off its pitch (half a percent is
    // under a tenth of a semitone). Beyond kJumpSamples the position jumps.
    static constexpr double kSettleSamples = 4800.0;
    static constexpr double kMaxRateChange = 0.005;
    static constexpr double kJumpSamples = 2400.0;

    // Producer: appends samples; those that do not fit are dropped (the device, stalled that
    // long, then jumps past them to the samples of the present).
    void push(const std::int16_t* data, std::size_t count);
    // Producer: the virtual sample count at which the device's output should stand, for a
    // given wall time, is (wallNs - offsetNs) * 48000 / 1e9 - latencySamples.
    void setTiming(std::int64_t offsetNs, std::int64_t latencySamples);

    // Consumer: fills `out` with `count` samples for playing from wall time `wallNs` on.
    // After fadeOut() the output fades to silence within 5 ms.
    void pull(std::int16_t* out, std::size_t count, std::int64_t wallNs);
    void fadeOut() { fading_.store(true, std::memory_order_relaxed); }
    // While held (a paused show), the output fades to silence the same way, and comes back
    // as quickly once let go.
    void hold(bool on) { holding_.store(on, std::memory_order_relaxed); }

    // Consumer-side position, for tests: the index of the next sample to play.
    std::uint64_t readIndex() const { return read_.load(std::memory_order_acquire); }
    std::uint64_t writeIndex() const { return write_.load(std::memory_order_acquire); }

private:
    std::array<std::int16_t, kCapacity> ring_{};
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
    // Samples push() could not fit: the ring's index of virtual sample n is n - dropped_.
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::int64_t> offsetNs_{0};
    std::atomic<std::int64_t> latencySamples_{0};
    std::atomic<bool> timed_{false};
    std::atomic<bool> fading_{false};
    std::atomic<bool> holding_{false};
    // Consumer only.
    bool aligned_ = false;
    double position_ = 0.0;
    double behind_ = 0.0;
    double held_ = 0.0;
    double fadeGain_ = 1.0;
};

}  // namespace marquee
