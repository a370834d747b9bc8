// An animated GIF of the emulated monitor. Each frame carries its own colour table, the
// display colours it stores exactly, so palette cycling and fades need no quantising; after
// the first frame only the rectangle whose colours changed is stored, over the frame before
// ("do not dispose"), and in it every pixel that keeps its colour is transparent. The table
// holds only the colours of the pixels stored, so the codes are as narrow as they can be. The
// animation loops for ever.
//
// giflib writes the file's structure; the pixels are compressed here, with a dictionary that
// finds each string in one step, several times faster than giflib's hashed one (a picture
// whose colours all cycle changes the whole canvas on every frame), and a string is cut one
// pixel short where that lets the next one run on further (one step of flexible parsing).
//
// All buffers are allocated by open(); adding frames allocates nothing of ours (giflib copies
// each frame's colour table into a small block of its own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "files/atomic_file.h"
#include "record/pixel_map.h"

struct GifFileType;

namespace marquee {

// GIF's variable-width LZW over 8-bit pixels, in data sub-blocks of up to 255 bytes.
class GifLzwEncoder {
public:
    // Receives each finished sub-block: a length byte (1-255), then that many bytes.
    using BlockSink = bool (*)(void* context, const std::uint8_t* block);

    GifLzwEncoder();
    // Pixels below 2^codeSize (2-8), the code size the image's data starts with; with
    // `choices`, pixels may be stored as either of two values.
    void begin(BlockSink sink, void* context, unsigned codeSize, bool choices);
    // The next pixels of the image. With choices, pixel i may be stored as data[i] or as
    // alternative[i] (the same value where there is no choice); without, alternative is
    // ignored.
    void pixels(const std::uint8_t* data, const std::uint8_t* alternative, std::size_t count);
    // Ends the stream; false when the sink refused a block.
    bool end();

private:
    // The longest string the dictionary knows from pixel `at` on, starting with the value
    // `first`: its length, its code, and the code of the string one pixel shorter.
    struct Phrase {
        unsigned length = 0;
        unsigned code = 0;
        unsigned shorter = 0;
    };
    template <bool kChoices>
    Phrase longest(std::size_t at, unsigned first) const;
    template <bool kChoices>
    Phrase next(unsigned code, std::size_t at, unsigned first);
    // Codes the pixels held: all of them when `last`, else those whose strings the pixels
    // still to come cannot change.
    void encode(bool last);
    template <bool kChoices>
    void encodeWith(bool last);
    // Emits a string's code, then records it extended by `pixel` (pixel number `at` of the
    // image), or clears the dictionary; says what became of the dictionary.
    enum class Growth { none, string, cleared };
    Growth code(unsigned code, unsigned pixel, std::uint64_t at);
    void emit(unsigned code);
    void reset();
    void flushBlock();

    static constexpr unsigned kLimit = 4095;
    // While the dictionary fills, a string is shortened only where the next one then reaches
    // this many pixels further than the two would together (a full one: any gain), and only
    // where that one would be shorter than kShortenBelow: longer ones rarely gain, and trying
    // them costs the time they save elsewhere. Measured on the built-in show, whose pixels
    // come in pairs (hence an even gain).
    static constexpr unsigned kShortenGain = 4;
    static constexpr unsigned kShortenBelow = 8;

    // The dictionary: the code of each string's extension by each pixel, at
    // (string's code << code size) | pixel, or 0 where it has none (no string has code 0).
    // Two bytes an entry keep the rows a string walks through in the caches; clearing touches
    // only the rows of the codes given out.
    static constexpr std::size_t kTableSize = std::size_t{4096} << 8;
    std::unique_ptr<std::uint16_t[]> table_;
    void wipe();
    unsigned codeSize_ = 8;
    // Pixels waiting to be coded. A string is at most 4094 pixels long, and choosing one looks
    // no further than two strings and two pixels ahead, so all but the last kAhead held
    // pixels can be coded before more arrive.
    static constexpr std::size_t kAhead = 2 * 4096 + 2;
    static constexpr std::size_t kHeld = 4 * kAhead;
    std::unique_ptr<std::uint8_t[]> held_;
    std::unique_ptr<std::uint8_t[]> heldAlternative_;
    std::size_t heldCount_ = 0;
    bool choices_ = false;
    std::uint64_t heldStart_ = 0;  // the first held pixel's number in the image
    // Bits written since begin(); the pixel and bit counts where the dictionary was last
    // cleared and last found full; how many pixels and bits filling it took.
    static constexpr std::uint64_t kCheckPixels = 512;
    std::uint64_t bitsOut_ = 0;
    std::uint64_t clearedPixels_ = 0;
    std::uint64_t clearedBits_ = 0;
    std::uint64_t fullPixels_ = 0;
    std::uint64_t fullBits_ = 0;
    std::uint64_t fillPixels_ = 0;
    std::uint64_t fillBits_ = 0;
    unsigned clear_ = 256;  // then the end code, then the first free code
    unsigned free_ = 258;
    unsigned width_ = 9;
    std::uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
    std::uint8_t block_[256] = {};
    BlockSink sink_ = nullptr;
    void* context_ = nullptr;
    bool failed_ = false;
};

class GifWriter {
public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    bool open(const std::filesystem::path& path, CanvasSize canvas, std::string& error);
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
