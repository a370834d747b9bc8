// The part of a headless run that becomes files to share: a stretch of virtual time (by
// default from the first refresh in mode 13h to the end of the closing transition) written as
// an animated GIF, an MP4 and a WAV that all start and end together.
//
// Frame k of the stretch is the monitor at the end of the k-th refresh scanned out in it, and
// is shown from k refreshes after the start; the sound starts at the first frame's moment.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "live/speaker_synth.h"
#include "record/recorder.h"

namespace marquee {

class GifWriter;
class Mp4Writer;
class WavWriter;

// Refresh timing in the whole numbers the exports count in.
std::int64_t refreshCentis(std::uint64_t refreshes);
std::uint64_t refreshSamples(std::uint64_t refreshes);
// The refresh rate as ffmpeg reads it: "125875/1796".
std::string refreshRateRational();

class Exporter {
public:
    // The MP4 needs its sound before its frames: a first run of the same show writes the
    // MP4's sound only (`soundOut`), the second run everything else, with ffmpeg reading that
    // sound from `soundIn`.
    enum class Pass { mp4Sound, outputs };

    Exporter(const RenderOptions& options, Pass pass, std::FILE* soundOut,
             std::filesystem::path soundIn);
    ~Exporter();

    bool open(std::string& error);
    void onRefresh(const EmulatedPc& pc, std::uint64_t index);
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor);
    void onClosed();
    // After the run: ends the stretch if the run ended first and completes every file.
    bool finish(const EmulatedPc& pc, std::string& error);
    void abandon();

    // The stretch has ended; later events are not exported.
    bool over() const { return ended_; }
    std::uint64_t refreshes() const { return refreshes_; }
    std::uint64_t mp4Frames() const { return mp4Frames_; }
    double startSeconds() const;
    double seconds() const;

private:
    class SoundWindow;
    class RawSoundFile;

    bool writesFiles() const;
    void end();
    std::uint64_t mp4FrameRefresh(std::uint64_t frame) const;

    const RenderOptions& options_;
    Pass pass_;
    std::FILE* soundOut_;
    std::filesystem::path soundIn_;
    std::unique_ptr<GifWriter> gif_;
    std::unique_ptr<Mp4Writer> mp4_;
    std::unique_ptr<WavWriter> wav_;
    std::unique_ptr<SoundWindow> sound_;
    std::unique_ptr<RawSoundFile> rawSound_;
    SpeakerSynth synth_;
    std::unique_ptr<std::uint8_t[]> indices_;
    std::uint8_t palette_[768] = {};

    bool started_ = false;
    bool ended_ = false;
    std::int64_t startPs_ = 0;
    std::uint64_t refreshes_ = 0;
    std::uint64_t mp4Frames_ = 0;
};

}  // namespace marquee
