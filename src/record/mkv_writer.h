// The archival master: the emulated monitor as it was, FFV1 version 3 (every frame a key
// frame, every slice with its CRC) with the speaker's sound as FLAC, in Matroska, encoded by
// the ffmpeg program. No scaling and no colour conversion: each refresh goes out as its own
// pixels in RGB (bgr0), which FFV1 keeps exactly, at the refresh rate as a rational.
//
// Beside it, optionally, the checksums of every frame in ffmpeg's framemd5 form, computed here
// from the very bytes sent, so that `ffmpeg -i MASTER.mkv -f framemd5 -` proves the file
// lossless: it prints the same lines (bar its own #software line). ffmpeg decodes the RGB
// stream as bgr0 on a little-endian machine; elsewhere `-pix_fmt bgr0` asks for the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_file.h"
#include "record/ffmpeg_process.h"

namespace marquee {

struct MkvSettings {
    // ffmpeg's frame rate as a rational: "125875/1796".
    std::string frameRate;
    // Raw signed 16-bit little-endian mono samples at 48 kHz, as long as the video.
    std::filesystem::path sound;
    // Container tags, ffmpeg's key and the value, in order.
    std::vector<std::pair<std::string, std::string>> metadata;
    std::optional<std::filesystem::path> framemd5;
    // Frames expected, so that keeping their checksums allocates nothing per frame.
    std::uint64_t expectedFrames = 0;
};

// The time base ffmpeg's Matroska reader gives a stream of `rate` (num/den) frames a second:
// the frame's length is stored in whole nanoseconds and read back as a fraction of terms up to
// 30000, so 125875/1796 comes back as 23549/336. Returned as the time base, den/num of that.
std::pair<std::int64_t, std::int64_t> matroskaFrameTimeBase(std::int64_t num, std::int64_t den);

class MkvWriter {
public:
    MkvWriter() = default;
    ~MkvWriter();
    MkvWriter(const MkvWriter&) = delete;
    MkvWriter& operator=(const MkvWriter&) = delete;

    // Opens the output files; ffmpeg starts with the first frame, whose size is the stream's.
    bool open(const std::filesystem::path& path, const MkvSettings& settings, std::string& error);
    // One frame: `indices` is `width` x `height` into `palette8`, shown at `seconds`. A frame of
    // another size than the first fails the master (a stream has one size), said at finish.
    void addFrame(const std::uint8_t* indices, int width, int height, const std::uint8_t* palette8,
                  double seconds);
    // Ends the video and waits for ffmpeg, then writes the checksums; commit() then renames
    // the outputs into place, once every export is complete.
    bool complete(std::string& error);
    bool commit(std::string& error);
    void abandon();

    std::uint64_t framesWritten() const { return frames_; }

private:
    bool startFfmpeg(int width, int height);
    bool writeFramemd5(std::string& error);

    std::filesystem::path path_;
    MkvSettings settings_;
    AtomicFile file_;
    AtomicFile sums_;
    FfmpegProcess ffmpeg_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<std::uint8_t[]> frame_;
    std::vector<std::array<std::uint8_t, 16>> digests_;
    std::uint64_t frames_ = 0;
    std::string error_;  // the first failure, reported by finish
};

}  // namespace marquee
