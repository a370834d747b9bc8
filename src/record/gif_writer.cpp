#include "record/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/monitor.h"
#include "record/gif_lzw.h"

namespace marquee {

namespace {

static_assert(sizeof(GifColorType) == 3, "a colour table entry is three bytes");

int writeToFile(GifFileType* gif, const GifByteType* data, int size) {
    auto* writer = static_cast<GifWriter*>(gif->UserData);
    return writer->write(data, static_cast<std::size_t>(size)) ? size : 0;
}

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The bounding box of the source pixels whose colour differs between two frames of one size;
// `changed` gets a flag for each pixel. Rows for which `skipRow` holds have none.
template <typename Differs, typename SkipRow>
Rect changedPixels(int width, int height, Differs differs, SkipRow skipRow, std::uint8_t* changed) {
    Rect r{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = changed + static_cast<std::size_t>(y) * width;
        std::uint8_t any = 0;
        if (skipRow(y)) {
            std::memset(row, 0, static_cast<std::size_t>(width));
        } else {
            for (int x = 0; x < width; ++x) {
                row[x] = differs(y * width + x) ? 1 : 0;
                any |= row[x];
            }
        }
        if (any != 0) {
            int first = 0;
            while (row[first] == 0) {
                ++first;
            }
            int last = width - 1;
            while (row[last] == 0) {
                --last;
            }
            r.x0 = std::min(r.x0, first);
            r.x1 = std::max(r.x1, last + 1);
            r.y0 = std::min(r.y0, y);
            r.y1 = y + 1;
        }
    }
    return r;
}

bool putBlock(void* context, const std::uint8_t* block) {
    return EGifPutCodeNext(static_cast<GifFileType*>(context), block) != GIF_ERROR;
}

}  // namespace

GifWriter::GifWriter() = default;

GifWriter::~GifWriter() { abandon(); }

bool GifWriter::write(const std::uint8_t* data, std::size_t size) {
    if (failed_ || std::fwrite(data, 1, size, file_.file()) != size) {
        failed_ = true;
        return false;
    }
    bytesWritten_ += size;
    return true;
}

bool GifWriter::open(const std::filesystem::path& path, CanvasSize canvas, std::string& error,
                     std::string_view comment) {
    path_ = path;
    canvas_ = canvas;
    graphicsMap_ = std::make_unique<PixelMap>();
    graphicsMap_->build(320, 200, canvas);
    textMap_ = std::make_unique<PixelMap>();
    textMap_->build(kTextPixelWidth, kTextPixelHeight, canvas);
    for (Frame& f : frames_) {
        f.indices = std::make_unique<std::uint8_t[]>(kMonitorMaxPixels);
    }
    line_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(canvas.width));
    sourceRow_ = std::make_unique<std::uint8_t[]>(PixelMap::kMaxSource);
    alternative_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(canvas.width));
    sourceAlternative_ = std::make_unique<std::uint8_t[]>(PixelMap::kMaxSource);
    changed_ = std::make_unique<std::uint8_t[]>(kMonitorMaxPixels);
    lzw_ = std::make_unique<GifLzwEncoder>();
    if (!file_.open(path, error)) {
        return false;
    }
    int gifError = 0;
    gif_ = EGifOpen(this, writeToFile, &gifError);
    if (!gif_) {
        error = path.string() + ": " + GifErrorString(gifError);
        file_.abandon();
        return false;
    }
    EGifSetGifVersion(gif_, true);
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutScreenDesc(gif_, canvas.width, canvas.height, 8, 0, nullptr) == GIF_ERROR ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR || !putComment(comment)) {
        error = path.string() + ": cannot write: " + std::strerror(errno);
        abandon();
        return false;
    }
    return true;
}

// The text in sub-blocks of at most 255 bytes, as the comment extension holds it.
bool GifWriter::putComment(std::string_view comment) {
    if (comment.empty()) {
        return true;
    }
    if (EGifPutExtensionLeader(gif_, COMMENT_EXT_FUNC_CODE) == GIF_ERROR) {
        return false;
    }
    for (std::size_t at = 0; at < comment.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, comment.size() - at);
        if (EGifPutExtensionBlock(gif_, static_cast<int>(n), comment.data() + at) == GIF_ERROR) {
            return false;
        }
    }
    return EGifPutExtensionTrailer(gif_) != GIF_ERROR;
}

const PixelMap& GifWriter::mapFor(int width, int height) const {
    return width == 320 && height == 200 ? *graphicsMap_ : *textMap_;
}

void GifWriter::addFrame(const std::uint8_t* indices, int width, int height,
                         const std::uint8_t* palette8, std::int64_t startCentis) {
    if (!gif_) {
        return;
    }
    if (pending_->valid) {
        writePending(startCentis);
        std::swap(pending_, shown_);
    }
    Frame& f = *pending_;
    std::memcpy(f.indices.get(), indices, static_cast<std::size_t>(width) * height);
    std::memcpy(f.palette, palette8, 768);
    for (int i = 0; i < 256; ++i) {
        f.packed[i] = static_cast<std::uint32_t>(palette8[i * 3] << 16 | palette8[i * 3 + 1] << 8 |
                                                 palette8[i * 3 + 2]);
    }
    f.width = width;
    f.height = height;
    f.startCentis = startCentis;
    f.valid = true;
}

void GifWriter::writePending(std::int64_t endCentis) {
    const Frame& p = *pending_;
    const Frame& s = *shown_;
    const PixelMap& map = mapFor(p.width, p.height);
    const std::uint8_t* a = p.indices.get();
    const std::uint8_t* b = s.indices.get();
    // Over a picture of the same size only the pixels whose colour changed are stored, the
    // rest left transparent; any other frame is stored whole.
    const bool over = s.valid && s.width == p.width && s.height == p.height;
    std::uint8_t* changedFlags = changed_.get();
    const auto changed = [&](std::size_t i) { return changedFlags[i] != 0; };
    Rect out{0, 0, canvas_.width, canvas_.height};
    if (over) {
        const Rect src =
            std::memcmp(p.packed, s.packed, sizeof p.packed) == 0
                ? changedPixels(
                      p.width, p.height,
                      [&](int i) {
                          // Both tests always: a branch on the first mispredicts at every
                          // edge of what moved.
                          return (a[i] != b[i]) & (p.packed[a[i]] != p.packed[b[i]]);
                      },
                      // Under one palette a row of the same indices keeps its colours.
                      [&](int y) {
                          const std::size_t at = static_cast<std::size_t>(y) * p.width;
                          return std::memcmp(a + at, b + at, static_cast<std::size_t>(p.width)) ==
                                 0;
                      },
                      changedFlags)
                : changedPixels(
                      p.width, p.height, [&](int i) { return p.packed[a[i]] != s.packed[b[i]]; },
                      [](int) { return false; }, changedFlags);
        out = src.empty() ? Rect{}
                          : Rect{map.firstColumn(src.x0), map.firstRow(src.y0),
                                 map.firstColumn(src.x1), map.firstRow(src.y1)};
        if (out.empty()) {
            // Nothing changed: the smallest frame there is keeps the timing.
            out = Rect{0, 0, 1, 1};
        }
    }
    // The source pixels the rectangle shows lie in these rows and columns.
    const int column0 = map.column(out.x0);
    const int column1 = map.column(out.x1 - 1) + 1;
    const int row0 = map.row(out.y0);
    const int row1 = map.row(out.y1 - 1) + 1;

    // The colour table: each colour of a stored pixel once, then the transparent entry.
    constexpr std::uint16_t kUnused = 0xFFFF;
    std::uint16_t local[256];
    std::fill(std::begin(local), std::end(local), kUnused);
    unsigned colours = 0;
    bool transparent = false;
    for (int y = row0; y < row1; ++y) {
        const std::size_t base = static_cast<std::size_t>(y) * p.width;
        for (int x = column0; x < column1; ++x) {
            const std::size_t i = base + static_cast<std::size_t>(x);
            // One rarely taken branch a pixel: a colour not met before among the stored.
            const bool stored = !over || changed(i);
            transparent |= !stored;
            if (!(stored & (local[a[i]] == kUnused))) {
                continue;
            }
            const std::uint32_t rgb = p.packed[a[i]];
            unsigned n = 0;
            while (n < colours && colourKeys_[n] != rgb) {
                ++n;
            }
            if (n == colours) {
                colourKeys_[colours++] = rgb;
            }
            local[a[i]] = static_cast<std::uint16_t>(n);
        }
    }
    if (transparent && colours == 256) {
        // No entry is left for transparency; every index of the picture has a colour of its
        // own in the table, the unchanged pixels' too, so they are stored as they are.
        transparent = false;
    }
    const unsigned entries = colours + (transparent ? 1 : 0);
    unsigned bits = 1;
    while ((1u << bits) < entries) {
        ++bits;
    }
    // Entries the table's size leaves free take the colours of pixels that keep theirs, so
    // that those pixels may be stored as either.
    unsigned extra = 0;
    if (transparent) {
        const unsigned room = (1u << bits) - entries;
        for (int y = row0; y < row1 && extra < room; ++y) {
            for (int x = column0; x < column1 && extra < room; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
                if (local[a[i]] != kUnused) {
                    continue;
                }
                const std::uint32_t rgb = p.packed[a[i]];
                unsigned n = 0;
                while (n < colours + extra && colourKeys_[n] != rgb) {
                    ++n;
                }
                if (n == colours + extra) {
                    colourKeys_[colours + extra++] = rgb;
                }
                local[a[i]] = static_cast<std::uint16_t>(n < colours ? n : n + 1);
            }
        }
    }
    // The stored pixels' colours, the transparent entry, then the extra colours.
    for (unsigned n = 0; n < (1u << bits); ++n) {
        std::uint32_t rgb = 0;
        if (n < colours) {
            rgb = colourKeys_[n];
        } else if (n > colours && n <= colours + extra) {
            rgb = colourKeys_[n - 1];
        }
        colourTable_[n * 3] = static_cast<std::uint8_t>(rgb >> 16);
        colourTable_[n * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        colourTable_[n * 3 + 2] = static_cast<std::uint8_t>(rgb);
    }
    const auto transparentIndex = static_cast<std::uint8_t>(colours);
    // Each index's stored value: its entry, or the transparent one where the table has no
    // colour for it (only pixels that keep their colour have such an index).
    std::uint8_t stored[256];
    for (int v = 0; v < 256; ++v) {
        stored[v] = local[v] == kUnused ? transparentIndex : static_cast<std::uint8_t>(local[v]);
    }

    const auto delay =
        static_cast<int>(std::clamp<std::int64_t>(endCentis - p.startCentis, 0, 65535));
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent ? static_cast<int>(colours) : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t extensionSize = EGifGCBToExtension(&gcb, extension);
    // Introducer, label and size come before the packed byte; the delay follows it.
    lastDelayOffset_ = bytesWritten_ + 4;
    lastStartCentis_ = p.startCentis;
    ColorMapObject table{};
    table.ColorCount = 1 << bits;
    table.BitsPerPixel = static_cast<int>(bits);
    table.SortFlag = false;
    // giflib only copies the table.
    table.Colors = reinterpret_cast<GifColorType*>(colourTable_);
    const int width = out.x1 - out.x0;
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionSize),
                         extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, out.x0, out.y0, width, out.y1 - out.y0, false, &table) ==
            GIF_ERROR) {
        failed_ = true;
        return;
    }
    // giflib has written the code size (the table's, at least 2); the data blocks are ours,
    // their terminator giflib's.
    lzw_->begin(putBlock, gif_, std::max(bits, 2u), transparent);
    int builtRow = -1;
    const bool doubled = map.canvas().width == 2 * p.width && out.x0 == 2 * column0 &&
                         width == 2 * (column1 - column0);
    std::uint8_t* line = line_.get();
    std::uint8_t* sourceRow = sourceRow_.get();
    std::uint8_t* alternative = alternative_.get();
    std::uint8_t* sourceAlternative = sourceAlternative_.get();
    for (int y = out.y0; y < out.y1; ++y) {
        const int row = map.row(y);
        if (row != builtRow) {
            const std::size_t base = static_cast<std::size_t>(row) * p.width;
            if (doubled) {
                // Twice the width, each source pixel written straight into both places.
                const std::uint8_t* from = a + base + static_cast<std::size_t>(column0);
                const std::uint8_t* flags = changedFlags + base + static_cast<std::size_t>(column0);
                if (transparent) {
                    for (int x = 0; x < width / 2; ++x) {
                        const std::uint8_t own = stored[from[x]];
                        const std::uint8_t value = flags[x] != 0 ? own : transparentIndex;
                        line[2 * x] = line[2 * x + 1] = value;
                        alternative[2 * x] = alternative[2 * x + 1] = own;
                    }
                } else {
                    for (int x = 0; x < width / 2; ++x) {
                        line[2 * x] = line[2 * x + 1] = stored[from[x]];
                    }
                }
            } else {
                if (transparent) {
                    for (int x = column0; x < column1; ++x) {
                        const std::size_t i = base + static_cast<std::size_t>(x);
                        const std::uint8_t own = stored[a[i]];
                        sourceAlternative[x] = own;
                        sourceRow[x] = changed(i) ? own : transparentIndex;
                    }
                } else {
                    for (int x = column0; x < column1; ++x) {
                        sourceRow[x] = stored[a[base + static_cast<std::size_t>(x)]];
                    }
                }
                for (int x = 0; x < width; ++x) {
                    line[x] = sourceRow[map.column(out.x0 + x)];
                }
                if (transparent) {
                    for (int x = 0; x < width; ++x) {
                        alternative[x] = sourceAlternative[map.column(out.x0 + x)];
                    }
                }
            }
            builtRow = row;
        }
        lzw_->pixels(line, transparent ? alternative : nullptr, static_cast<std::size_t>(width));
    }
    if (!lzw_->end() || EGifPutCodeNext(gif_, nullptr) == GIF_ERROR) {
        failed_ = true;
        return;
    }
    ++framesWritten_;
}

bool GifWriter::finish(std::int64_t endCentis, std::string& error) {
    if (!gif_) {
        error = path_.string() + ": not open";
        return false;
    }
    bool patchLastDelay = false;
    if (pending_->valid) {
        // A last frame shorter than two hundredths would be held for a tenth of a second by
        // browsers; the frame before it lasts until the end instead.
        if (framesWritten_ > 0 && endCentis - pending_->startCentis < 2) {
            patchLastDelay = true;
        } else {
            writePending(endCentis);
        }
        pending_->valid = false;
    }
    if (framesWritten_ == 0) {
        error = path_.string() + ": no frames to write";
        abandon();
        return false;
    }
    int gifError = 0;
    const int closed = EGifCloseFile(gif_, &gifError);
    gif_ = nullptr;
    if (closed == GIF_ERROR || failed_) {
        error = path_.string() + ": cannot write" +
                (errno ? std::string(": ") + std::strerror(errno) : "");
        abandon();
        return false;
    }
    if (patchLastDelay) {
        const auto delay = static_cast<std::uint16_t>(
            std::clamp<std::int64_t>(endCentis - lastStartCentis_, 0, 65535));
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(delay & 0xFF),
                                       static_cast<std::uint8_t>(delay >> 8)};
        if (std::fseek(file_.file(), static_cast<long>(lastDelayOffset_), SEEK_SET) != 0 ||
            std::fwrite(bytes, 1, 2, file_.file()) != 2) {
            error = path_.string() + ": cannot write: " + std::strerror(errno);
            abandon();
            return false;
        }
    }
    return file_.commit(error);
}

void GifWriter::abandon() {
    if (gif_) {
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
    }
    file_.abandon();
}

}  // namespace marquee
