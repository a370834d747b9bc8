// The speaker through waveOut: 48 kHz mono 16-bit, fed from the shared sample queue in blocks
// of 5 ms by a thread of its own that wakes when the device hands a block back. Five blocks
// are queued, so the device holds 20-25 ms ahead of what it plays: with the sound's own 20 ms
// that is under 50 ms from the emulated speaker to the device.
#pragma once

// windows.h first: the multimedia header builds on its types.
#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "live/sound.h"

namespace marquee::win32 {

class WaveOut {
public:
    static constexpr int kBlockSamples = 240;  // 5 ms
    static constexpr int kBlocks = 5;

    WaveOut() = default;
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;
    ~WaveOut() { close(); }

    // Opens the default device and starts pulling from `sound`, each block for the wall time
    // `clock` gives; false with `error` when there is no device to play on.
    bool open(LiveSound& sound, std::function<std::int64_t()> clock, std::string& error);
    // Fades out over a few milliseconds, so that ending mid-note does not click, then stops.
    void close();

private:
    void feed();

    HWAVEOUT device_ = nullptr;
    HANDLE done_ = nullptr;  // signalled by the device when it hands a block back
    std::array<WAVEHDR, kBlocks> headers_{};
    std::array<std::array<std::int16_t, kBlockSamples>, kBlocks> blocks_{};
    LiveSound* sound_ = nullptr;
    std::function<std::int64_t()> clock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace marquee::win32
