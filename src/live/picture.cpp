#include "live/picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "layout/dac.h"
#include "platform/monitor.h"

namespace marquee {

// Rows are read eight bytes to a word, byte k as bits 8k to 8k + 7.
static_assert(std::endian::native == std::endian::little);

PixelTable pixelTable(const std::uint8_t* palette8, PixelLayout layout) {
    PixelTable table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint32_t r = palette8[i * 3];
        const std::uint32_t g = palette8[i * 3 + 1];
        const std::uint32_t b = palette8[i * 3 + 2];
        table[i] = layout == PixelLayout::xrgb ? 0xFF000000u | r << 16 | g << 8 | b
                                               : 0xFF000000u | b << 16 | g << 8 | r;
    }
    return table;
}

void convertRows(const IndexedPicture& picture, const PixelTable& table, std::uint32_t* out,
                 int pitch, const bool* rows) {
    for (int y = 0; y < picture.height; ++y) {
        if (rows && !rows[y]) {
            continue;
        }
        const std::uint8_t* in = picture.indices + static_cast<std::size_t>(y) * picture.width;
        std::uint32_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        for (int x = 0; x < picture.width; ++x) {
            row[x] = table[in[x]];
        }
    }
}

void pictureRgb(const IndexedPicture& picture, std::uint8_t* rgb) {
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::memcpy(rgb + i * 3, picture.palette8 + picture.indices[i] * 3, 3);
    }
}

namespace {

// Where two rows of `width` bytes that differ first differ, and one past where they last do:
// eight bytes a step.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t width) {
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t p;
        std::uint64_t q;
        std::memcpy(&p, a + x, 8);
        std::memcpy(&q, b + x, 8);
        if (p != q) {
            // The lowest byte in memory is the lowest in the word.
            return x + static_cast<std::size_t>(std::countr_zero(p ^ q)) / 8;
        }
    }
    while (a[x] == b[x]) {
        ++x;
    }
    return x;
}

std::size_t endOfDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t width) {
    std::size_t end = width;
    for (; end >= 8; end -= 8) {
        std::uint64_t p;
        std::uint64_t q;
        std::memcpy(&p, a + end - 8, 8);
        std::memcpy(&q, b + end - 8, 8);
        if (p != q) {
            return end - static_cast<std::size_t>(std::countl_zero(p ^ q)) / 8;
        }
    }
    while (a[end - 1] == b[end - 1]) {
        --end;
    }
    return end;
}

// The cursor blinks every 16 refreshes and blinking characters every 32: a text picture can
// change with nothing written only when this does.
std::uint64_t blinkPhase(std::uint64_t refresh) { return refresh / 16; }

}  // namespace

MonitorView::MonitorView() {
    taken_.indices = std::make_unique<std::uint8_t[]>(kMonitorMaxPixels);
    shown_.indices = std::make_unique<std::uint8_t[]>(kMonitorMaxPixels);
}

void MonitorView::take(const EmulatedPc& pc, std::uint64_t refresh) {
    const bool graphics = pc.displayMode() == DisplayMode::graphics;
    const bool blanked = !pc.displayEnabled();
    const bool shows13h = graphics && !blanked;
    if (pc.videoWrites() == takenVideo_ &&
        (shows13h || blanked || blinkPhase(refresh) == takenBlink_)) {
        return;
    }
    if (shows13h) {
        // Mode 13h: the framebuffer is the picture. Only the rows written since the last take
        // are copied, the palette only when the DAC was written.
        const bool whole = !graphicsTaken_ || pc.displayWrites() != takenDisplay_;
        const auto rows = pc.rowWrites();
        const std::uint8_t* framebuffer = pc.framebuffer().data();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (whole || rows[r] != takenRows_[r]) {
                std::memcpy(taken_.indices.get() + r * 320, framebuffer + r * 320, 320);
                touched_[r] = true;
                rowsTouched_ = true;
                takenRows_[r] = rows[r];
            }
        }
        if (whole || pc.dacWrites() != takenDac_) {
            // Through a table: the DAC is written for nearly every frame the show draws.
            static constexpr auto kTo8 = [] {
                std::array<std::uint8_t, 256> t{};
                for (std::size_t c = 0; c < t.size(); ++c) {
                    t[c] = dacTo8(static_cast<std::uint8_t>(c));
                }
                return t;
            }();
            const auto dac = pc.dac();
            for (std::size_t i = 0; i < taken_.palette.size(); ++i) {
                taken_.palette[i] = kTo8[dac[i]];
            }
            paletteTouched_ = true;
        }
        taken_.width = 320;
        taken_.height = 200;
    } else {
        // The text screen (or a blanked one) is drawn anew: it changes a few times a second.
        const MonitorFrame f = renderMonitorIndexed(
            pc, refresh, {taken_.indices.get(), kMonitorMaxPixels}, taken_.palette);
        taken_.width = f.width;
        taken_.height = f.height;
        std::fill_n(touched_.begin(), f.height, true);
        rowsTouched_ = true;
        paletteTouched_ = true;
        takenBlink_ = blinkPhase(refresh);
    }
    graphicsTaken_ = shows13h;
    takenVideo_ = pc.videoWrites();
    takenDac_ = pc.dacWrites();
    takenDisplay_ = pc.displayWrites();
}

bool MonitorView::pending() const {
    const Picture& t = taken_;
    const Picture& s = shown_;
    if (t.width == 0) {
        return false;
    }
    if (everything_ || s.width != t.width || s.height != t.height) {
        return true;
    }
    if (paletteTouched_ && t.palette != s.palette) {
        return true;
    }
    if (!rowsTouched_) {
        return false;
    }
    const std::size_t width = static_cast<std::size_t>(t.width);
    for (int y = 0; y < t.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        if (touched_[y] && std::memcmp(t.indices.get() + at, s.indices.get() + at, width) != 0) {
            return true;
        }
    }
    return false;
}

void MonitorView::noteColours(int y) {
    const std::size_t width = static_cast<std::size_t>(shown_.width);
    const std::uint8_t* row = shown_.indices.get() + static_cast<std::size_t>(y) * width;
    // A byte a colour first: setting bits one pixel at a time would make every pixel wait
    // for the one before it.
    std::array<std::uint8_t, 256> seen{};
    for (std::size_t x = 0; x < width; ++x) {
        seen[row[x]] = 1;
    }
    // Eight of those bytes (each 0 or 1) to eight bits, colour 8i + k as bit k: the product
    // gathers byte k into bit 56 + k, and no two of its terms meet below.
    ColourSet used{};
    for (std::size_t i = 0; i < 32; ++i) {
        std::uint64_t bytes;
        std::memcpy(&bytes, seen.data() + i * 8, 8);
        used[i / 8] |= ((bytes * 0x0102040810204080ULL) >> 56) << (i % 8 * 8);
    }
    coloursUsed_[static_cast<std::size_t>(y)] = used;
}

bool MonitorView::present(IndexedPicture& picture, const bool*& changedRows) {
    Picture& t = taken_;
    Picture& s = shown_;
    if (t.width == 0) {
        return false;
    }
    const std::size_t width = static_cast<std::size_t>(t.width);
    if (everything_ || s.width != t.width || s.height != t.height) {
        std::memcpy(s.indices.get(), t.indices.get(), width * t.height);
        s.palette = t.palette;
        s.width = t.width;
        s.height = t.height;
        for (int y = 0; y < s.height; ++y) {
            noteColours(y);
        }
        std::fill(touched_.begin(), touched_.end(), false);
        rowsTouched_ = false;
        paletteTouched_ = false;
        everything_ = false;
        picture = shown();
        changedRows = nullptr;
        return true;
    }
    bool any = false;
    rowsTouched_ = false;
    for (int y = 0; y < t.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        const std::uint8_t* now = t.indices.get() + at;
        std::uint8_t* before = s.indices.get() + at;
        const bool differs = touched_[y] && std::memcmp(now, before, width) != 0;
        if (differs) {
            const std::size_t first = firstDifference(now, before, width);
            const std::size_t end = endOfDifference(now, before, width);
            spans_[static_cast<std::size_t>(y)] = {static_cast<std::uint16_t>(first),
                                                   static_cast<std::uint16_t>(end)};
            std::memcpy(before, now, width);
            noteColours(y);
        }
        changed_[y] = differs;
        touched_[y] = false;
        any = any || differs;
    }
    if (paletteTouched_) {
        paletteTouched_ = false;
        // A colour that changed changes every row that shows it.
        ColourSet recoloured{};
        // The same as a byte a colour, for looking pixels up one after another.
        std::array<bool, 256> isRecoloured{};
        for (std::size_t i = 0; i < 256; ++i) {
            if (std::memcmp(&t.palette[i * 3], &s.palette[i * 3], 3) != 0) {
                recoloured[i >> 6] |= std::uint64_t{1} << (i & 63);
                isRecoloured[i] = true;
            }
        }
        if ((recoloured[0] | recoloured[1] | recoloured[2] | recoloured[3]) != 0) {
            s.palette = t.palette;
            for (int y = 0; y < t.height; ++y) {
                const ColourSet& used = coloursUsed_[static_cast<std::size_t>(y)];
                const bool shows = ((used[0] & recoloured[0]) | (used[1] & recoloured[1]) |
                                    (used[2] & recoloured[2]) | (used[3] & recoloured[3])) != 0;
                if (!shows) {
                    continue;
                }
                // From the first pixel of a changed colour to the last, with what was written.
                // The row shows one, so both searches stop inside it.
                const std::uint8_t* row = s.indices.get() + static_cast<std::size_t>(y) * width;
                std::size_t first = 0;
                while (!isRecoloured[row[first]]) {
                    ++first;
                }
                std::size_t end = width;
                while (!isRecoloured[row[end - 1]]) {
                    --end;
                }
                ColumnSpan& span = spans_[static_cast<std::size_t>(y)];
                if (changed_[y]) {
                    first = std::min<std::size_t>(first, span.first);
                    end = std::max<std::size_t>(end, span.end);
                }
                span = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(end)};
                changed_[y] = true;
                any = true;
            }
        }
    }
    if (!any) {
        return false;
    }
    picture = shown();
    picture.changedColumns = spans_.data();
    changedRows = changed_.data();
    return true;
}

IndexedPicture MonitorView::shown() const {
    return {shown_.indices.get(), shown_.width, shown_.height, shown_.palette.data()};
}

}  // namespace marquee
