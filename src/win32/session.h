// The show against the wall clock in the window: presents each refresh as it falls due,
// plays the speaker, and hands the keys typed in the window to the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "live/realtime.h"
#include "live/speaker_synth.h"
#include "platform/emulated_pc.h"
#include "win32/clock.h"
#include "win32/window.h"

namespace marquee::win32 {

class LiveSession final : public MachineObserver, public SpeakerSynth::Sink {
public:
    LiveSession(PlayerWindow& window, WallClock& clock, SampleQueue* queue, double amplitude);

    void start(EmulatedPc& pc);
    // From the window's thread.
    void typeKey(std::uint16_t keystroke);

    void onRefresh(EmulatedPc& pc, std::uint64_t index) override;
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override;
    void onWait(EmulatedPc& pc, std::int64_t untilPs) override;
    void samples(const std::int16_t* data, std::size_t count) override;

private:
    void deliverKeys(EmulatedPc& pc);

    PlayerWindow& window_;
    WallClock& clock_;
    SampleQueue* queue_;
    SpeakerSynth synth_;
    WallPacer pacer_;
    std::unique_ptr<std::uint8_t[]> rgb_;
    std::unique_ptr<std::uint8_t[]> shown_;
    std::unique_ptr<bool[]> changed_;
    int shownW_ = 0;
    int shownH_ = 0;
    std::mutex keysLock_;
    std::vector<std::uint16_t> keys_;
};

}  // namespace marquee::win32
