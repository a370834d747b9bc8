// The PC speaker as sound: the machine's timeline of speaker changes turned into 16-bit mono
// samples. Each sample is the exact average of the square wave over its period, so tones
// above a few kHz do not fold back into whistles, and starts and stops fall between samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marquee {

class SpeakerSynth {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr std::size_t kBlock = 1024;

    // Receives the samples in blocks of at most kBlock.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void samples(const std::int16_t* data, std::size_t count) = 0;
    };

    explicit SpeakerSynth(double amplitude = 0.5) : amplitude_(amplitude) {}

    // The speaker changes at `timePs`: samples up to then are produced first.
    void change(std::int64_t timePs, bool sounding, std::uint16_t divisor, Sink& sink);
    // Produces every whole sample that ends at or before `timePs`, then flushes the block.
    void advance(std::int64_t timePs, Sink& sink);
    std::uint64_t samplesProduced() const { return sampleIndex_; }

private:
    double integral(double from, double to) const;
    void emit(std::int16_t sample, Sink& sink);
    void flush(Sink& sink);
    void advanceTo(double seconds, Sink& sink);

    double amplitude_;
    bool sounding_ = false;
    double period_ = 0.0;
    double phaseOrigin_ = 0.0;
    std::uint64_t sampleIndex_ = 0;
    double partialFrom_ = 0.0;
    double accumulated_ = 0.0;
    std::int16_t block_[kBlock] = {};
    std::size_t blockCount_ = 0;
};

}  // namespace marquee
