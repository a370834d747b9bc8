// An animated GIF of the emulated monitor. Each frame carries its own colour table, the
// display colours it stores exactly, so palette cycling and fades need no quantising; after
// the first frame only the rectangle whose colours changed is stored, over the frame before
// ("do not dispose"), and in it every pixel that keeps its colour is transparent. The table
// holds only the colours of the pixels stored, so the codes are as narrow as they can be. The
// animation loops for ever.
//
// giflib writes the file's structure; the pixels are compressed by our own coder
// (record/gif_lzw.h), several times faster than giflib's (a picture whose colours all cycle
// changes the whole canvas on every frame).
//
// All buffers are allocated by open(); adding frames allocates nothing of ours (giflib copies
// each frame's colour table into a small block of its own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "files/atomic_file.h"
#include "record/pixel_map.h"

struct GifFileType;

namespace marquee {

class GifLzwEncoder;

class GifWriter {
public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // `comment`, when not empty, goes into a comment extension before the first frame.
    bool open(const std::filesystem::path& path, CanvasSize canvas, std::string& error,
              std::string_view comment = {});
    // A frame shown from `startCentis` (counted from the first frame) on: `indices` is
    // `width` x `height` (320x200 or 720x400) into `palette8`, 256 eight-bit RGB triples.
    // The frame before it is written now, lasting until this one starts.
    void addFrame(const std::uint8_t* indices, int width, int height, const std::uint8_t* palette8,
                  std::int64_t startCentis);
    // The last frame lasts until `endCentis`. Writes the file and renames it into place.
    bool finish(std::int64_t endCentis, std::string& error);
    void abandon();

    std::uint64_t framesWritten() const { return framesWritten_; }

    // For giflib's output callback.
    bool write(const std::uint8_t* data, std::size_t size);

private:
    struct Frame {
        std::unique_ptr<std::uint8_t[]> indices;
        std::uint8_t palette[768];
        std::uint32_t packed[256];
        int width = 0;
        int height = 0;
        std::int64_t startCentis = 0;
        bool valid = false;
    };

    bool putComment(std::string_view comment);
    void writePending(std::int64_t endCentis);
    const PixelMap& mapFor(int width, int height) const;

    std::filesystem::path path_;
    AtomicFile file_;
    GifFileType* gif_ = nullptr;
    CanvasSize canvas_;
    std::unique_ptr<PixelMap> graphicsMap_;
    std::unique_ptr<PixelMap> textMap_;
    Frame frames_[2];
    Frame* pending_ = &frames_[0];  // the frame waiting for its end time
    Frame* shown_ = &frames_[1];    // the frame a viewer has on screen before it
    // Whether each source pixel's colour changed since the frame before.
    std::unique_ptr<std::uint8_t[]> changed_;
    std::unique_ptr<std::uint8_t[]> line_;
    // One source row in the frame's own colour numbers, or the transparent one.
    std::unique_ptr<std::uint8_t[]> sourceRow_;
    // The other value each of those pixels may be stored as: its own colour, where it keeps it
    // and the table has it.
    std::unique_ptr<std::uint8_t[]> alternative_;
    std::unique_ptr<std::uint8_t[]> sourceAlternative_;
    std::uint32_t colourKeys_[256] = {};
    std::uint8_t colourTable_[768] = {};
    std::unique_ptr<GifLzwEncoder> lzw_;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t lastDelayOffset_ = 0;
    std::int64_t lastStartCentis_ = 0;
    std::uint64_t framesWritten_ = 0;
    bool failed_ = false;
};

}  // namespace marquee
