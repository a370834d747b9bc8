#include "record/capture_png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "files/atomic_file.h"
#include "files/png_writer.h"
#include "platform/monitor.h"

namespace marquee {

namespace {

// Refresh captures. Compression levels (libdeflate's, 1-12): rows that just changed are compressed
// quickly, at a middle level when there are few of them; rows that have stayed unchanged for a
// while are compressed again at the top level, whose near-optimal parsing saves about a tenth on a
// dithered picture but costs some 30 times the time.
constexpr int kQuickLevel = 6;
constexpr int kBandLevel = 9;
constexpr int kStrongLevel = 12;
// Changed rows up to this many bytes get kBandLevel (a scroller's band, a moving sprite).
constexpr std::size_t kBandBytes = 6 * 1024;
// Pieces are cut at multiples of this many rows, so that a band whose extent varies by a row or
// two from one picture to the next stays within one piece.
constexpr int kRowAlign = 8;
// A piece of at most this many rows is compressed whole when rows in it change; a larger one is
// cut around the changed rows.
constexpr int kBandRows = 32;
// Captures a piece must stay unchanged before it is compressed at kStrongLevel.
constexpr int kSettledCaptures = 16;

// Chunks written into a buffer already of the file's size.
class ChunkWriter {
public:
    explicit ChunkWriter(std::uint8_t* at) : at_(at) {}

    void bytes(const void* data, std::size_t n) {
        if (n > 0) {
            std::memcpy(at_, data, n);
            at_ += n;
        }
    }
    void be32(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24),
                                   static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        bytes(b, 4);
    }
    // A chunk's length and type; its data follows, then end() adds the CRC.
    void begin(const char* type, std::size_t length) {
        be32(static_cast<std::uint32_t>(length));
        typeAt_ = at_;
        bytes(type, 4);
    }
    void end() {
        be32(static_cast<std::uint32_t>(crc32(0, typeAt_, static_cast<uInt>(at_ - typeAt_))));
    }

private:
    std::uint8_t* at_;
    std::uint8_t* typeAt_ = nullptr;
};

}  // namespace

struct CapturePngWriter::State {
    // Rows [y0, y1), compressed on their own as raw deflate blocks that end byte-aligned and are
    // not the last, so that pieces join into one stream.
    struct Piece {
        int y0 = 0;
        int y1 = 0;
        std::vector<std::uint8_t> deflated;
        bool current = false;  // `deflated` holds the rows as they are now
        bool strong = false;   // compressed at kStrongLevel
        int unchanged = 0;     // captures since the rows last changed
    };

    State() {
        quick = libdeflate_alloc_compressor(kQuickLevel);
        band = libdeflate_alloc_compressor(kBandLevel);
        strong = libdeflate_alloc_compressor(kStrongLevel);
        inflateReady = inflateInit2(&inflater, -15) == Z_OK;
        scratch.resize(kMonitorMaxPixels);
    }
    ~State() {
        libdeflate_free_compressor(quick);
        libdeflate_free_compressor(band);
        libdeflate_free_compressor(strong);
        if (inflateReady) {
            inflateEnd(&inflater);
        }
    }

    libdeflate_compressor* quick = nullptr;
    libdeflate_compressor* band = nullptr;
    libdeflate_compressor* strong = nullptr;
    z_stream inflater{};
    bool inflateReady = false;

    // The last picture; `valid` false: none.
    bool valid = false;
    // The pieces (and the numbers and rows) are not those of the last picture: a picture of
    // few colours was written the other way.
    bool piecesStale = true;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    // DAC entry -> PNG index (-1: not in the PNG's palette), in the DAC's order at a start.
    std::array<int, 256> slot{};
    std::array<std::uint8_t, 256> slotEntry{};
    unsigned slots = 0;
    // The DAC entries the current picture shows.
    std::array<bool, 256> used{};
    // The rows as the PNG stores them: a filter byte (Sub) and the differences.
    std::vector<std::uint8_t> filtered;
    std::uint32_t adler = 1;
    std::vector<Piece> pieces;
    std::vector<Piece> spare;  // for rebuilding the list without allocating each time
    // Bytes that may still be compressed at kStrongLevel: refilled a little each capture, so
    // that the top level's cost stays a small share of the time a capture takes on average.
    std::size_t strongBudget = SIZE_MAX;

    std::vector<std::uint8_t> scratch;  // the low-colour path's renumbered indexes
    std::vector<std::uint8_t> inflated;
    std::vector<std::uint8_t> file;

    std::size_t rowBytes() const { return static_cast<std::size_t>(width) + 1; }
    std::size_t pieceBytes(const Piece& p) const {
        return static_cast<std::size_t>(p.y1 - p.y0) * rowBytes();
    }

    void countUsed(const std::uint8_t* pixels, std::size_t count) {
        std::array<std::uint8_t, 256> seen{};
        for (std::size_t i = 0; i < count; ++i) {
            seen[pixels[i]] = 1;
        }
        for (std::size_t i = 0; i < 256; ++i) {
            used[i] = seen[i] != 0;
        }
    }

    // How many distinct RGB colours the used entries show, counted up to 17.
    unsigned distinctColours(const std::uint8_t* palette8) const {
        std::uint32_t colours[17];
        unsigned n = 0;
        for (unsigned i = 0; i < 256 && n < 17; ++i) {
            if (!used[i]) {
                continue;
            }
            const std::uint32_t rgb = static_cast<std::uint32_t>(palette8[i * 3]) << 16 |
                                      static_cast<std::uint32_t>(palette8[i * 3 + 1]) << 8 |
                                      palette8[i * 3 + 2];
            if (std::find(colours, colours + n, rgb) == colours + n) {
                colours[n++] = rgb;
            }
        }
        return n;
    }

    void assignSlots() {
        slots = 0;
        for (unsigned i = 0; i < 256; ++i) {
            slot[i] = used[i] ? static_cast<int>(slots) : -1;
            if (used[i]) {
                slotEntry[slots++] = static_cast<std::uint8_t>(i);
            }
        }
    }

    // Entries the picture shows for the first time get the next free numbers, so that the rows
    // already compressed keep theirs.
    void addNewEntries() {
        for (unsigned i = 0; i < 256; ++i) {
            if (used[i] && slot[i] < 0) {
                slot[i] = static_cast<int>(slots);
                slotEntry[slots++] = static_cast<std::uint8_t>(i);
            }
        }
    }

    void filterRows(int y0, int y1) {
        const std::size_t w = static_cast<std::size_t>(width);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * w;
            std::uint8_t* out = filtered.data() + static_cast<std::size_t>(y) * rowBytes();
            out[0] = 1;  // Sub
            int left = 0;
            for (std::size_t x = 0; x < w; ++x) {
                const int value = slot[in[x]];
                out[x + 1] = static_cast<std::uint8_t>(value - left);
                left = value;
            }
        }
    }

    // Cuts the pieces around changed rows [y0, y1).
    void rowsChanged(int y0, int y1) {
        const int a = y0 / kRowAlign * kRowAlign;
        const int b = std::min(height, (y1 + kRowAlign - 1) / kRowAlign * kRowAlign);
        std::vector<Piece>& cut = spare;
        cut.clear();
        for (Piece& p : pieces) {
            if (p.y1 <= a || p.y0 >= b || p.y1 - p.y0 <= kBandRows) {
                if (p.y1 > a && p.y0 < b) {
                    p.current = false;
                    p.unchanged = -1;  // counted up to 0 below
                }
                cut.push_back(std::move(p));
                continue;
            }
            if (p.y0 < a) {
                cut.push_back(Piece{p.y0, a, {}, false, false, p.unchanged});
            }
            cut.push_back(Piece{std::max(p.y0, a), std::min(p.y1, b), {}, false, false, -1});
            if (p.y1 > b) {
                cut.push_back(Piece{b, p.y1, {}, false, false, p.unchanged});
            }
        }
        // Neighbouring pieces that both changed become one.
        pieces.clear();
        for (Piece& p : cut) {
            if (!pieces.empty() && p.unchanged < 0 && pieces.back().unchanged < 0) {
                pieces.back().y1 = p.y1;
                pieces.back().current = false;
            } else {
                pieces.push_back(std::move(p));
            }
        }
    }

    // Neighbouring pieces that have settled are joined, when the budget allows compressing
    // them again, since every cut costs the matches across it.
    void joinSettled() {
        std::vector<Piece>& joined = spare;
        joined.clear();
        for (Piece& p : pieces) {
            if (!joined.empty()) {
                Piece& last = joined.back();
                const std::size_t bytes = pieceBytes(last) + pieceBytes(p);
                if (last.unchanged >= kSettledCaptures && p.unchanged >= kSettledCaptures &&
                    bytes <= strongBudget) {
                    last.y1 = p.y1;
                    last.current = false;
                    last.strong = false;
                    last.unchanged = std::min(last.unchanged, p.unchanged);
                    continue;
                }
            }
            joined.push_back(std::move(p));
        }
        pieces.swap(joined);
    }

    bool deflatePiece(Piece& p, libdeflate_compressor* compressor) {
        if (!compressor) {
            return false;  // its allocation failed
        }
        const std::uint8_t* in = filtered.data() + static_cast<std::size_t>(p.y0) * rowBytes();
        const std::size_t n = pieceBytes(p);
        p.deflated.resize(libdeflate_deflate_compress_bound(compressor, n) + 8);
        const std::size_t size =
            libdeflate_deflate_compress(compressor, in, n, p.deflated.data(), p.deflated.size());
        if (size == 0) {
            return false;
        }
        p.deflated.resize(size);
        return openEnd(p.deflated, n);
    }

    // Turns a whole raw deflate stream into one that continues: the last block's final bit is
    // cleared and an empty stored block brings the end to a byte boundary. The block headers
    // are found by decoding the stream, which checks it as well.
    bool openEnd(std::vector<std::uint8_t>& stream, std::size_t expected) {
        if (!inflateReady || inflateReset(&inflater) != Z_OK) {
            return false;
        }
        inflated.resize(expected + 1);
        inflater.next_in = stream.data();
        inflater.avail_in = static_cast<uInt>(stream.size());
        inflater.next_out = inflated.data();
        inflater.avail_out = static_cast<uInt>(inflated.size());
        // Where the block being decoded began: a byte and a bit within it.
        std::size_t headerByte = 0;
        unsigned headerBit = 0;
        // The last block's end: bits of its last byte left unused.
        unsigned unused = 0;
        for (;;) {
            // Z_BLOCK returns at the end of each block, with the bits of the last byte read
            // that the next block begins with.
            if (inflate(&inflater, Z_BLOCK) != Z_OK) {
                return false;
            }
            const unsigned state = static_cast<unsigned>(inflater.data_type);
            if (!(state & 128)) {
                continue;
            }
            unused = state & 7;
            if (state & 64) {
                break;  // the end of the last block
            }
            const std::size_t consumed = stream.size() - inflater.avail_in;
            headerByte = unused ? consumed - 1 : consumed;
            headerBit = unused ? 8 - unused : 0;
        }
        if (inflater.avail_in != 0 || inflater.total_out != expected) {
            return false;
        }
        stream[headerByte] &= static_cast<std::uint8_t>(~(1u << headerBit));
        if (unused > 0) {
            stream.back() &= static_cast<std::uint8_t>((1u << (8 - unused)) - 1);
        }
        // A stored block's three header bits, then padding to the byte, LEN 0 and NLEN.
        if (unused < 3) {
            stream.push_back(0);
        }
        static constexpr std::uint8_t kStoredEmpty[4] = {0x00, 0x00, 0xFF, 0xFF};
        stream.insert(stream.end(), kStoredEmpty, kStoredEmpty + 4);
        return true;
    }

    bool compressPieces() {
        for (Piece& p : pieces) {
            ++p.unchanged;
        }
        joinSettled();
        for (Piece& p : pieces) {
            const std::size_t bytes = pieceBytes(p);
            const bool settled = p.unchanged >= kSettledCaptures;
            if (p.current && (p.strong || !settled || bytes > strongBudget)) {
                continue;
            }
            libdeflate_compressor* compressor = quick;
            if (settled && bytes <= strongBudget) {
                compressor = strong;
                strongBudget -= bytes;
            } else if (p.unchanged == 0 && bytes <= kBandBytes) {
                compressor = band;
            }
            if (!deflatePiece(p, compressor)) {
                return false;
            }
            p.current = true;
            p.strong = compressor == strong;
        }
        return true;
    }

    // The picture the next one is compared with.
    void adopt(int w, int h, const std::uint8_t* pixels) {
        width = w;
        height = h;
        indices.assign(pixels, pixels + static_cast<std::size_t>(w) * h);
        valid = true;
    }

    // Numbers, rows and pieces for `indices`, whose entries `used` holds.
    void startAfresh() {
        assignSlots();
        filtered.resize(static_cast<std::size_t>(height) * rowBytes());
        filterRows(0, height);
        pieces.clear();
        pieces.push_back(Piece{0, height, {}, false, false, -1});
        piecesStale = false;
    }
};

CapturePngWriter::CapturePngWriter() : state_(std::make_unique<State>()) {}
CapturePngWriter::~CapturePngWriter() = default;

bool CapturePngWriter::write(const std::filesystem::path& path, int width, int height,
                             const std::uint8_t* indices, const std::uint8_t* palette8,
                             std::string& error) {
    State& s = *state_;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (width <= 0 || height <= 0 || count > kMonitorMaxPixels) {
        error = path.string() + ": cannot write PNG: bad picture size";
        return false;
    }
    // The top level's allowance: two whole pictures at most, refilled by a 256th of one a
    // capture, so that it costs at most about a tenth of a millisecond a capture on average.
    const std::size_t budgetCap = 2 * count;
    s.strongBudget = std::min(std::min(s.strongBudget, budgetCap) + count / 256 + 1, budgetCap);
    // Which rows changed since the last picture (all of them for a new start).
    const bool fresh = !s.valid || s.width != width || s.height != height;
    int first = 0;
    int last = height - 1;
    if (fresh) {
        s.adopt(width, height, indices);
        s.piecesStale = true;
    } else {
        const std::size_t w = static_cast<std::size_t>(width);
        first = -1;
        for (int y = 0; y < height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * w;
            if (std::memcmp(indices + at, s.indices.data() + at, w) != 0) {
                std::memcpy(s.indices.data() + at, indices + at, w);
                first = first < 0 ? y : first;
                last = y;
            }
        }
    }
    const bool changed = first >= 0;
    if (changed) {
        s.countUsed(indices, count);
    }
    if (s.distinctColours(palette8) <= 16) {
        // A text screen, a fade's dark end: packed into 1, 2 or 4 bits a pixel.
        s.piecesStale = true;
        std::memcpy(s.scratch.data(), indices, count);
        std::uint8_t packed[768];
        std::memcpy(packed, palette8, sizeof packed);
        const unsigned colours = packColours(s.scratch.data(), count, packed);
        return writeColourPng(path, width, height, s.scratch.data(), packed, colours, error, text_);
    }
    const bool restarted = s.piecesStale;
    if (restarted) {
        s.startAfresh();
    } else if (changed) {
        s.addNewEntries();
        s.filterRows(first, last + 1);
        s.rowsChanged(first, last + 1);
    }
    if (!s.compressPieces()) {
        s.piecesStale = true;
        error = path.string() + ": cannot write PNG: compression failed";
        return false;
    }
    if (changed || restarted) {
        s.adler = libdeflate_adler32(1, s.filtered.data(), s.filtered.size());
    }

    std::size_t deflated = 0;
    for (const State::Piece& p : s.pieces) {
        deflated += p.deflated.size();
    }
    // IDAT: the zlib header (deflate, 32 KB window), the pieces, an empty last block (fixed
    // codes) and the Adler-32 of the rows.
    const std::size_t idat = 2 + deflated + 2 + 4;
    const std::size_t plte = static_cast<std::size_t>(s.slots) * 3;
    std::size_t text = 0;
    for (const PngChunk& c : text_) {
        text += 12 + c.data.size();
    }
    std::vector<std::uint8_t>& out = s.file;
    out.resize(8 + (12 + 13) + text + (12 + plte) + (12 + idat) + 12);
    ChunkWriter w(out.data());
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    w.bytes(kSignature, 8);
    w.begin("IHDR", 13);
    w.be32(static_cast<std::uint32_t>(width));
    w.be32(static_cast<std::uint32_t>(height));
    // 8 bits a pixel, indexed colour, deflate, the five row filters, not interlaced.
    static constexpr std::uint8_t kFormat[5] = {8, 3, 0, 0, 0};
    w.bytes(kFormat, 5);
    w.end();
    for (const PngChunk& c : text_) {
        w.begin(c.type.data(), c.data.size());
        w.bytes(c.data.data(), c.data.size());
        w.end();
    }
    w.begin("PLTE", plte);
    for (unsigned i = 0; i < s.slots; ++i) {
        w.bytes(palette8 + s.slotEntry[i] * 3, 3);
    }
    w.end();
    w.begin("IDAT", idat);
    static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0xDA};
    w.bytes(kZlibHeader, 2);
    for (const State::Piece& p : s.pieces) {
        w.bytes(p.deflated.data(), p.deflated.size());
    }
    static constexpr std::uint8_t kLastBlock[2] = {0x03, 0x00};
    w.bytes(kLastBlock, 2);
    w.be32(s.adler);
    w.end();
    w.begin("IEND", 0);
    w.end();
    return writeFileAtomically(path, out.data(), out.size(), error);
}

}  // namespace marquee
