// GIF's LZW coder, with a dictionary that finds each string in one step, several times faster
// than giflib's hashed one, and a string cut one pixel short where that lets the next one run
// on further (one step of flexible parsing). Its buffers are allocated once, by the
// constructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

}  // namespace marquee
