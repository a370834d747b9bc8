// An H.264 MP4 of the emulated monitor with the speaker's sound, encoded by the ffmpeg
// program. The frames are enlarged in whole pixels and only then subsampled to 4:2:0 (each
// chroma sample the mean of a 2x2 block of output pixels, BT.709, video range), here rather
// than in ffmpeg, whose single-threaded conversion would be slower than the encoder; they go
// to ffmpeg raw on a pipe; the sound is a raw 48 kHz file written
// beforehand, so ffmpeg never waits on one input while the other fills up. ffmpeg runs with
// an argument vector (no shell) and writes a temporary file that is renamed when it succeeds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_file.h"
#include "record/ffmpeg_process.h"
#include "record/pixel_map.h"

namespace marquee {

struct Mp4Settings {
    CanvasSize canvas;
    // ffmpeg's frame rate: a rational such as "125875/1796" or a number.
    std::string frameRate;
    // Raw signed 16-bit little-endian mono samples at 48 kHz, as long as the video.
    std::filesystem::path sound;
    // Container tags, ffmpeg's key and the value, in order.
    std::vector<std::pair<std::string, std::string>> metadata;
};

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
    // Ends the video and waits for ffmpeg; commit() then renames
    // the output into place, once every export is complete.
    bool complete(std::string& error);
    bool commit(std::string& error);
    void abandon();

    std::uint64_t framesWritten() const { return frames_; }

private:
    std::filesystem::path path_;
    AtomicFile file_;
    CanvasSize canvas_;
    std::unique_ptr<PixelMap> graphicsMap_;
    std::unique_ptr<PixelMap> textMap_;
    std::unique_ptr<std::uint8_t[]> row_;
    std::unique_ptr<std::uint8_t[]> vPlane_;
    FfmpegProcess ffmpeg_;
    std::uint64_t frames_ = 0;
};

}  // namespace marquee
