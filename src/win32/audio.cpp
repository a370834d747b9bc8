#include "win32/audio.h"

#include "live/speaker_synth.h"

namespace marquee::win32 {

bool WaveOut::open(LiveSound& sound, std::function<std::int64_t()> clock, std::string& error) {
    if (waveOutGetNumDevs() == 0) {
        error = "Windows lists none";
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = SpeakerSynth::kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done_) {
        error = "cannot create an event";
        return false;
    }
    const MMRESULT r = waveOutOpen(&device_, WAVE_MAPPER, &format,
                                   reinterpret_cast<DWORD_PTR>(done_), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        wchar_t text[MAXERRORLENGTH] = L"";
        waveOutGetErrorTextW(r, text, MAXERRORLENGTH);
        char narrow[MAXERRORLENGTH * 3] = "";
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
        error = narrow[0] ? narrow : "the audio device cannot be opened";
        device_ = nullptr;
        CloseHandle(done_);
        done_ = nullptr;
        return false;
    }
    sound_ = &sound;
    clock_ = std::move(clock);
    for (int i = 0; i < kBlocks; ++i) {
        WAVEHDR& h = headers_[static_cast<std::size_t>(i)];
        h.lpData = reinterpret_cast<LPSTR>(blocks_[static_cast<std::size_t>(i)].data());
        h.dwBufferLength = kBlockSamples * sizeof(std::int16_t);
        waveOutPrepareHeader(device_, &h, sizeof h);
        // Each starts out handed back, so the feeder fills them all at once.
        h.dwFlags |= WHDR_DONE;
    }
    stop_ = false;
    thread_ = std::thread([this] { feed(); });
    SetEvent(done_);
    return true;
}

void WaveOut::feed() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    while (!stop_.load(std::memory_order_relaxed)) {
        WaitForSingleObject(done_, 100);
        for (WAVEHDR& h : headers_) {
            if ((h.dwFlags & WHDR_DONE) == 0 || stop_.load(std::memory_order_relaxed)) {
                continue;
            }
            h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            sound_->pull(reinterpret_cast<std::int16_t*>(h.lpData), kBlockSamples, clock_());
            waveOutWrite(device_, &h, sizeof h);
        }
    }
}

void WaveOut::close() {
    if (!device_) {
        return;
    }
    // What is queued already plays out at full level: the fade needs the blocks still to come.
    sound_->fadeOut();
    Sleep(static_cast<DWORD>(LiveSound::kFadeNs / 1'000'000 + kBlocks * 5));
    stop_ = true;
    SetEvent(done_);
    thread_.join();
    waveOutReset(device_);
    for (WAVEHDR& h : headers_) {
        waveOutUnprepareHeader(device_, &h, sizeof h);
    }
    waveOutClose(device_);
    device_ = nullptr;
    CloseHandle(done_);
    done_ = nullptr;
}

}  // namespace marquee::win32
