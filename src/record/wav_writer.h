// A 48 kHz, mono, 16-bit WAV file, written as the samples come and renamed into place at the end.
#pragma once

#include <filesystem>
#include <string>

#include "files/atomic_file.h"
#include "live/speaker_synth.h"

namespace marquee {

class WavWriter final : public SpeakerSynth::Sink {
public:
    bool open(const std::filesystem::path& path, std::string& error);
    void samples(const std::int16_t* data, std::size_t count) override;
    bool finish(std::string& error);

private:
    void write(const void* data, std::size_t size);

    AtomicFile file_;
    std::filesystem::path path_;
    std::uint64_t samples_ = 0;
    bool failed_ = false;
    int failedErrno_ = 0;  // why the first failed write failed
};

}  // namespace marquee
