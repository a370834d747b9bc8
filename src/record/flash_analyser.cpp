#include "record/flash_analyser.h"

#include <algorithm>
#include <cstring>

namespace marquee {

namespace {

constexpr std::size_t kinds = 2;
constexpr int kSummedWidth = kFlashGridWidth + 1;
constexpr std::size_t kSummedCells =
    static_cast<std::size_t>(kSummedWidth) * (kFlashGridHeight + 1);

std::size_t indexOf(flash::Kind kind) { return kind == flash::Kind::general ? 0 : 1; }

}  // namespace

FlashAnalyser::FlashAnalyser() {
    for (std::size_t n = 0; n < kinds; ++n) {
        places_[n].resize(kFlashCells);
        fields_[n].resize(static_cast<std::size_t>(kFieldsAcross) * kFieldsDown);
        lastTransition_[n].fill(-1e9);
    }
    lastIndices_ = std::make_unique<std::uint8_t[]>(kMaxPicturePixels);
    used_.resize(kFlashCells);
    up_.resize(kSummedCells);
    down_.resize(kSummedCells);
    cover_.resize(kSummedCells);
    for (int c = 0; c < 256; ++c) {
        linear_[static_cast<std::size_t>(c)] = flash::linearFrom8(static_cast<std::uint8_t>(c));
    }
}

void FlashAnalyser::cellsOf(int width, int height) {
    width_ = width;
    height_ = height;
    columnCell_.resize(static_cast<std::size_t>(width));
    rowCell_.resize(static_cast<std::size_t>(height));
    for (int x = 0; x < width; ++x) {
        columnCell_[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>(x * kFlashGridWidth / width);
    }
    for (int y = 0; y < height; ++y) {
        rowCell_[static_cast<std::size_t>(y)] =
            static_cast<std::uint16_t>(y * kFlashGridHeight / height * kFlashGridWidth);
    }
    // Cell n spans the columns (rows) from the first that falls in it to the first of the next.
    for (int n = 0; n <= kFlashGridWidth; ++n) {
        cellLeft_[static_cast<std::size_t>(n)] =
            (n * width + kFlashGridWidth - 1) / kFlashGridWidth;
    }
    for (int n = 0; n <= kFlashGridHeight; ++n) {
        cellTop_[static_cast<std::size_t>(n)] =
            (n * height + kFlashGridHeight - 1) / kFlashGridHeight;
    }
    for (int cy = 0; cy < kFlashGridHeight; ++cy) {
        for (int cx = 0; cx < kFlashGridWidth; ++cx) {
            const int pixels = (cellLeft_[static_cast<std::size_t>(cx) + 1] -
                                cellLeft_[static_cast<std::size_t>(cx)]) *
                               (cellTop_[static_cast<std::size_t>(cy) + 1] -
                                cellTop_[static_cast<std::size_t>(cy)]);
            perCell_[static_cast<std::size_t>(cy * kFlashGridWidth + cx)] =
                pixels > 0 ? 1.0f / static_cast<float>(pixels) : 0.0f;
        }
    }
}

FlashMoment FlashAnalyser::add(double seconds, const IndexedPicture& picture) {
    if (picture.width != width_ || picture.height != height_) {
        cellsOf(picture.width, picture.height);
        haveLast_ = false;
    }
    std::array<float, 256> r;
    std::array<float, 256> g;
    std::array<float, 256> b;
    std::bitset<256> recoloured;
    for (std::size_t i = 0; i < 256; ++i) {
        r[i] = linear_[picture.palette8[i * 3]];
        g[i] = linear_[picture.palette8[i * 3 + 1]];
        b[i] = linear_[picture.palette8[i * 3 + 2]];
        recoloured[i] = std::memcmp(picture.palette8 + i * 3, lastPalette_.data() + i * 3, 3) != 0;
    }
    std::memcpy(lastPalette_.data(), picture.palette8, lastPalette_.size());
    // Only the cells whose pixels changed, or whose colours did, look different: the others'
    // series would take the same look again, which changes nothing.
    std::array<bool, kFlashGridHeight> rowsChanged{};
    const auto width = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * width;
        std::uint8_t* last = lastIndices_.get() + static_cast<std::size_t>(y) * width;
        if (!haveLast_ || std::memcmp(row, last, width) != 0) {
            rowsChanged[rowCell_[static_cast<std::size_t>(y)] / kFlashGridWidth] = true;
            std::memcpy(last, row, width);
        }
    }
    haveLast_ = true;
    std::array<bool, kinds> transitioned{};
    for (int cy = 0; cy < kFlashGridHeight; ++cy) {
        for (int cx = 0; cx < kFlashGridWidth; ++cx) {
            const auto c = static_cast<std::size_t>(cy * kFlashGridWidth + cx);
            if (!rowsChanged[static_cast<std::size_t>(cy)] && (used_[c] & recoloured).none()) {
                continue;
            }
            float sr = 0.0f;
            float sg = 0.0f;
            float sb = 0.0f;
            std::bitset<256> used;
            for (int y = cellTop_[static_cast<std::size_t>(cy)];
                 y < cellTop_[static_cast<std::size_t>(cy) + 1]; ++y) {
                const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * width;
                for (int x = cellLeft_[static_cast<std::size_t>(cx)];
                     x < cellLeft_[static_cast<std::size_t>(cx) + 1]; ++x) {
                    const std::uint8_t i = row[x];
                    sr += r[i];
                    sg += g[i];
                    sb += b[i];
                    used.set(i);
                }
            }
            used_[c] = used;
            const float k = perCell_[c];
            const flash::Look look = flash::lookOf(sr * k, sg * k, sb * k);
            for (std::size_t n = 0; n < kinds; ++n) {
                Place& place = places_[n][c];
                if (place.series.add(n == 0 ? flash::Kind::general : flash::Kind::red, look)) {
                    place.times.add(seconds);
                    lastTransition_[n][c] = seconds;
                    transitioned[n] = true;
                }
            }
        }
    }
    FlashMoment moment;
    moment.general = breach(flash::Kind::general, seconds, transitioned[0]);
    moment.red = breach(flash::Kind::red, seconds, transitioned[1]);
    return moment;
}

void FlashAnalyser::sumRecent(std::size_t kind, double now, int direction,
                              std::vector<int>& summed) const {
    for (int y = 0; y < kFlashGridHeight; ++y) {
        int rowSum = 0;
        for (int x = 0; x < kFlashGridWidth; ++x) {
            const auto c = static_cast<std::size_t>(y * kFlashGridWidth + x);
            rowSum += places_[kind][c].series.direction() == direction &&
                              now - lastTransition_[kind][c] < kTogetherSeconds
                          ? 1
                          : 0;
            summed[static_cast<std::size_t>((y + 1) * kSummedWidth + x + 1)] =
                summed[static_cast<std::size_t>(y * kSummedWidth + x + 1)] + rowSum;
        }
    }
}

FlashBreach FlashAnalyser::breach(flash::Kind kind, double now, bool transitioned) {
    const std::size_t n = indexOf(kind);
    std::vector<Field>& fields = fields_[n];
    // Between transitions no field makes one, and fields only stop breaking the threshold.
    if (!transitioned && !anyBreaking_[n]) {
        return {};
    }
    const double most = kFlashAreaShare * kFlashCells;
    if (transitioned) {
        sumRecent(n, now, 1, up_);
        sumRecent(n, now, -1, down_);
        const auto inField = [](const std::vector<int>& t, int x, int y) {
            const auto at = [&](int px, int py) {
                return t[static_cast<std::size_t>(py * kSummedWidth + px)];
            };
            return at(x + kFieldWidthCells, y + kFieldHeightCells) - at(x, y + kFieldHeightCells) -
                   at(x + kFieldWidthCells, y) + at(x, y);
        };
        for (int y = 0; y < kFieldsDown; ++y) {
            for (int x = 0; x < kFieldsAcross; ++x) {
                Field& f = fields[static_cast<std::size_t>(y * kFieldsAcross + x)];
                const int up = inField(up_, x, y);
                const int down = inField(down_, x, y);
                if (up > most && up >= down && f.direction != 1) {
                    f.direction = 1;
                    f.times.add(now);
                } else if (down > most && f.direction != -1) {
                    f.direction = -1;
                    f.times.add(now);
                }
            }
        }
    }
    FlashBreach out;
    std::fill(cover_.begin(), cover_.end(), 0);
    for (int y = 0; y < kFieldsDown; ++y) {
        for (int x = 0; x < kFieldsAcross; ++x) {
            const Field& f = fields[static_cast<std::size_t>(y * kFieldsAcross + x)];
            if (!f.times.breaking(now)) {
                continue;
            }
            out.breaks = true;
            out.flashesPerSecond = std::max(out.flashesPerSecond, f.times.inLastSecond(now) / 2);
            // The field's corners, for the cells the breaking fields cover.
            const auto mark = [&](int px, int py, int d) {
                cover_[static_cast<std::size_t>(py * kSummedWidth + px)] += d;
            };
            mark(x, y, 1);
            mark(x + kFieldWidthCells, y, -1);
            mark(x, y + kFieldHeightCells, -1);
            mark(x + kFieldWidthCells, y + kFieldHeightCells, 1);
        }
    }
    anyBreaking_[n] = out.breaks;
    std::bitset<kFlashCells>& breaking = breaking_[n];
    breaking.reset();
    if (!out.breaks) {
        return out;
    }
    // Where the breaking fields lie, the cells that flash too fast themselves are the area.
    for (int y = 0; y < kFlashGridHeight; ++y) {
        for (int x = 0; x < kFlashGridWidth; ++x) {
            const auto at = static_cast<std::size_t>(y * kSummedWidth + x);
            int covered = cover_[at];
            if (x > 0) {
                covered += cover_[at - 1];
            }
            if (y > 0) {
                covered += cover_[at - kSummedWidth];
            }
            if (x > 0 && y > 0) {
                covered -= cover_[at - kSummedWidth - 1];
            }
            cover_[at] = covered;
            const auto c = static_cast<std::size_t>(y * kFlashGridWidth + x);
            if (covered > 0 && places_[n][c].times.inLastSecond(now) > 0) {
                breaking.set(c);
            }
        }
    }
    out.area = static_cast<double>(breaking.count()) / kFlashCells;
    return out;
}

std::bitset<256> FlashAnalyser::entriesWhereBreaking(flash::Kind kind,
                                                     const IndexedPicture& picture) const {
    std::bitset<256> entries;
    const std::bitset<kFlashCells>& breaking = breaking_[indexOf(kind)];
    if (breaking.none() || picture.width != width_ || picture.height != height_) {
        return entries;
    }
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * width_;
        const std::size_t base = rowCell_[static_cast<std::size_t>(y)];
        for (int x = 0; x < width_; ++x) {
            if (breaking.test(base + columnCell_[static_cast<std::size_t>(x)])) {
                entries.set(row[x]);
            }
        }
    }
    return entries;
}

}  // namespace marquee
