// The speaker through SDL's audio device: its callback pulls from a LiveSound.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "live/sound.h"

namespace marquee {

class AudioDevice {
public:
    // The device asks for 20 ms at a time, so the audio thread wakes fifty times a second
    // (each wake costs more than the samples do).
    static constexpr int kBlockSamples = 960;
    // The LiveSound's latency for it: a host refresh's room for the show's thread, as with
    // LiveSound's own, plus this larger block.
    static constexpr std::int64_t kLatencySamples = 720 + kBlockSamples;  // 35 ms

    explicit AudioDevice(LiveSound& sound) : sound_(sound) {}
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    ~AudioDevice() { close(); }

    // Opens and starts the device; it plays silence until the show times the sound.
    bool open(std::string& error);
    // Fades out over a few milliseconds, so that ending mid-note does not click, then closes.
    void close();

private:
    static void callback(void* self, Uint8* stream, int bytes);

    LiveSound& sound_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace marquee
