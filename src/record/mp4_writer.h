// An H.264 MP4 of the emulated monitor with the speaker's sound, encoded by the ffmpeg
// program. The frames are enlarged in whole pixels and only then subsampled to 4:2:0 (each
// chroma sample the mean of a 2x2 block of output pixels, BT.709, video range), here rather
// than in ffmpeg, whose single-threaded conversion would be slower than the encoder; they go
// to ffmpeg raw on a pipe; the sound is a raw 48 kHz file written
// beforehand, so ffmpeg never waits on one input while the other fills up. ffmpeg runs with
// an argument vector (no shell) and writes a temporary file that is renamed when it succeeds.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "files/atomic_file.h"
#include "record/pixel_map.h"

namespace marquee {

struct Mp4Settings {
    CanvasSize canvas;
    // ffmpeg's frame rate: a rational such as "125875/1796" or a number.
    std::string frameRate;
    // Raw signed 16-bit little-endian mono samples at 48 kHz, as long as the video.
    std::filesystem::path sound;
};

// The ffmpeg executable on PATH; empty when there is none.
std::filesystem::path findFfmpeg();

class Mp4Writer {
public:
    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Starts ffmpeg. Fails with a message naming the package when ffmpeg is not installed.
    bool open(const std::filesystem::path& path, const Mp4Settings& settings, std::string& error);
    // One frame: `indices` is `width` x `height` (320x200 or 720x400) into `palette8`.
    void addFrame(const std::uint8_t* indices, int width, int height, const std::uint8_t* palette8);
    // Ends the video, waits for ffmpeg and renames the file into place.
    bool finish(std::string& error);
    void abandon();

    std::uint64_t framesWritten() const { return frames_; }

private:
    bool flush();
    bool put(const std::uint8_t* data, std::size_t size);
    std::string ffmpegMessage();
    void stopChild();

    std::filesystem::path path_;
    AtomicFile file_;
    CanvasSize canvas_;
    std::unique_ptr<PixelMap> graphicsMap_;
    std::unique_ptr<PixelMap> textMap_;
    std::unique_ptr<std::uint8_t[]> row_;
    std::unique_ptr<std::uint8_t[]> vPlane_;
    std::unique_ptr<std::uint8_t[]> staging_;
    std::size_t stagingSize_ = 0;
    std::size_t stagingUsed_ = 0;
    pid_t child_ = -1;
    int childSlot_ = -1;
    int pipe_ = -1;
    std::FILE* log_ = nullptr;
    bool pipeIgnored_ = false;
    struct sigaction savedPipeAction_ {};
    std::uint64_t frames_ = 0;
    bool failed_ = false;
    int writeErrno_ = 0;
};

}  // namespace marquee
