// The part of a headless run that becomes files to share: a stretch of virtual time (by
// default from the first refresh in mode 13h to the end of the closing transition) written as
// an animated GIF, an MP4, an MKV master and a WAV that all start and end together.
//
// Frame k of the stretch is the monitor at the end of the k-th refresh scanned out in it, and
// is shown from k refreshes after the start; the sound starts at the first frame's moment.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "files/checksums.h"
#include "live/speaker_synth.h"
#include "record/recorder.h"

namespace marquee {

class GifWriter;
class MkvWriter;
class Mp4Writer;
class WavWriter;

// Refresh timing in the whole numbers the exports count in.
std::int64_t refreshCentis(std::uint64_t refreshes);
std::uint64_t refreshSamples(std::uint64_t refreshes);
// The refresh rate as ffmpeg reads it: "125875/1796".
std::string refreshRateRational();

class Exporter {
public:
    // The MP4 and the MKV need their sound before their frames: a first run of the same show
    // writes the videos' sound only (into `*Out`), the second run everything else, with ffmpeg
    // reading that sound from `*In`.
    enum class Pass { sound, outputs };
    struct SoundFiles {
        std::FILE* mp4Out = nullptr;
        std::filesystem::path mp4In;
        std::FILE* mkvOut = nullptr;
        std::filesystem::path mkvIn;
    };

    Exporter(const RenderOptions& options, Pass pass, SoundFiles sound);
    Exporter(const RenderOptions& options, Pass pass, std::FILE* soundOut,
             std::filesystem::path soundIn)
        : Exporter(options, pass, SoundFiles{soundOut, std::move(soundIn), nullptr, {}}) {}
    ~Exporter();

    // The show image's checksums, which the MKV's tags carry.
    void setSourceChecksums(Checksums sums) { sourceSums_ = std::move(sums); }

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
    std::uint64_t mkvFrames() const { return mkvFrames_; }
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
    SoundFiles soundFiles_;
    Checksums sourceSums_;
    std::unique_ptr<GifWriter> gif_;
    std::unique_ptr<Mp4Writer> mp4_;
    std::unique_ptr<MkvWriter> mkv_;
    std::unique_ptr<WavWriter> wav_;
    std::unique_ptr<SoundWindow> sound_;
    std::unique_ptr<RawSoundFile> rawSound_;
    std::unique_ptr<RawSoundFile> rawMkvSound_;
    SpeakerSynth synth_;
    std::unique_ptr<std::uint8_t[]> indices_;
    std::uint8_t palette_[768] = {};

    bool started_ = false;
    bool ended_ = false;
    std::int64_t startPs_ = 0;
    std::uint64_t refreshes_ = 0;
    std::uint64_t mp4Frames_ = 0;
    std::uint64_t mkvFrames_ = 0;
};

}  // namespace marquee
