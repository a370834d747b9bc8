/*
 * Runs one SDL output device whose audio thread pulls samples from the LiveSound, stamped with the
 * steady clock.
 */
#include "sdl/audio_device.h"

#include <cstdint>

#include "live/speaker_synth.h"
#include "live/steady_clock.h"
#include "sdl/quiet_alsa.h"

namespace marquee {

bool AudioDevice::open(std::string& error) {
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = SpeakerSynth::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(kBlockSamples);
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert for the hardware, so the callback can rely on mono
    // 16-bit samples.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        // Undone here because close() returns early while device_ is 0.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::close() {
    if (device_ == 0) {
        return;
    }
    sound_.fadeOut();
    // The device must keep pulling during this wait, or the fade would go unheard.
    SDL_Delay(static_cast<Uint32>(LiveSound::kFadeNs / 1'000'000));
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, Uint8* stream, int bytes) {
    auto* device = static_cast<AudioDevice*>(self);
    // SDL counts bytes: 960 mono samples arrive as 1920.
    device->sound_.pull(reinterpret_cast<std::int16_t*>(stream),
                        static_cast<std::size_t>(bytes) / sizeof(std::int16_t), steadyNowNs());
}

}  // namespace marquee
