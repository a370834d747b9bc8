#include "live/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marquee {

namespace {

std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    // Red and blue, then green, each weighted in 8-bit fixed point.
    const std::uint32_t rb = (((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((p & 0x00FF00) * (256 - w) + (q & 0x00FF00) * w) >> 8) & 0x00FF00;
    return 0xFF000000u | rb | g;
}

// dst = a weighted (256 - w) with b weighted w, each byte on its own. Sixteen bytes a step
// where the compiler has vectors; the same sums one pixel at a time elsewhere.
void blendRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, std::uint32_t* dst,
               int count) {
    int x = 0;
#if defined(__GNUC__) && (defined(__SSE2__) || defined(__wasm_simd128__) || defined(__ARM_NEON))
    typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef std::uint16_t Words16 __attribute__((vector_size(32)));
    Words16 wa;
    Words16 wb;
    for (int i = 0; i < 16; ++i) {
        wa[i] = static_cast<std::uint16_t>(256 - w);
        wb[i] = static_cast<std::uint16_t>(w);
    }
    for (; x + 4 <= count; x += 4) {
        Bytes16 pa;
        Bytes16 pb;
        std::memcpy(&pa, a + x, 16);
        std::memcpy(&pb, b + x, 16);
        const Words16 sum =
            __builtin_convertvector(pa, Words16) * wa + __builtin_convertvector(pb, Words16) * wb;
        const Bytes16 mixed = __builtin_convertvector(sum >> 8, Bytes16);
        std::memcpy(dst + x, &mixed, 16);
    }
#endif
    for (; x < count; ++x) {
        dst[x] = blend(a[x], b[x], w);
    }
}

}  // namespace

PictureRect fitPicture(int areaW, int areaH) {
    PictureRect r{0, 0, std::max(areaW, 0), std::max(areaW, 0) * 3 / 4};
    if (r.height > areaH) {
        r.height = std::max(areaH, 0);
        r.width = r.height * 4 / 3;
    }
    r.x = (areaW - r.width) / 2;
    r.y = (areaH - r.height) / 2;
    return r;
}

std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int target) {
    std::vector<Tap> t(static_cast<std::size_t>(std::max(target, 0)));
    if (source <= 0 || target <= 0) {
        return t;
    }
    const int factor = (target + source - 1) / source;
    const int enlarged = source * factor;
    for (int i = 0; i < target; ++i) {
        // The output pixel's centre on the enlarged image, between two of its pixels.
        double u = (i + 0.5) * enlarged / target - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(enlarged - 1));
        const int i0 = static_cast<int>(std::floor(u));
        const int i1 = std::min(i0 + 1, enlarged - 1);
        const int a = i0 / factor;
        const int b = i1 / factor;
        const auto w = a == b ? 0u : static_cast<std::uint32_t>(std::lround((u - i0) * 256.0));
        t[static_cast<std::size_t>(i)] = {a, b, std::min(w, 256u)};
    }
    return t;
}

std::vector<SharpScaler::Run> SharpScaler::runs(const std::vector<Tap>& taps) {
    std::vector<Run> r;
    for (const Tap& t : taps) {
        const bool extends = !r.empty() && r.back().a == t.a && r.back().w == 0;
        if (t.w == 0) {
            if (extends) {
                ++r.back().copies;
            } else {
                r.push_back({t.a, 1, t.a, 0});
            }
        } else if (extends) {
            r.back().b = t.b;
            r.back().w = t.w;
        } else {
            r.push_back({t.a, 0, t.b, t.w});
        }
    }
    return r;
}

void SharpScaler::configure(int srcW, int srcH, int dstW, int dstH) {
    if (srcW == srcW_ && srcH == srcH_ && dstW == dstW_ && dstH == dstH_) {
        return;
    }
    srcW_ = srcW;
    srcH_ = srcH;
    dstW_ = std::max(dstW, 0);
    dstH_ = std::max(dstH, 0);
    columns_ = runs(taps(srcW, dstW_));
    rows_ = taps(srcH, dstH_);
    for (auto& c : cache_) {
        c.assign(static_cast<std::size_t>(dstW_), 0);
    }
    cachedRow_[0] = cachedRow_[1] = -1;
    // Enlarged by a whole factor across (as 320 onto 960 is), a row is each pixel repeated.
    wholeFactor_ = 0;
    if (srcW_ > 0 && dstW_ % srcW_ == 0 &&
        std::all_of(columns_.begin(), columns_.end(),
                    [&](const Run& r) { return r.w == 0 && r.copies == dstW_ / srcW_; }) &&
        columns_.size() == static_cast<std::size_t>(srcW_)) {
        wholeFactor_ = dstW_ / srcW_;
    }
}

namespace {

// A row enlarged across by a whole factor `K`: each index through the table, K copies of it.
template <int K>
void repeatRow(const std::uint8_t* row, int width, const PixelTable& table, std::uint32_t* out) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = table[row[x]];
        for (int k = 0; k < K; ++k) {
            out[k] = p;
        }
        out += K;
    }
}

}  // namespace

void SharpScaler::enlargeRow(const IndexedPicture& picture, const PixelTable& table, int y,
                             std::uint32_t* out) const {
    // Indexes go through the table straight into the enlarged row.
    const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * picture.width;
    switch (wholeFactor_) {
        case 1: repeatRow<1>(row, srcW_, table, out); return;
        case 2: repeatRow<2>(row, srcW_, table, out); return;
        case 3: repeatRow<3>(row, srcW_, table, out); return;
        case 4: repeatRow<4>(row, srcW_, table, out); return;
        case 5: repeatRow<5>(row, srcW_, table, out); return;
        case 6: repeatRow<6>(row, srcW_, table, out); return;
        default: break;
    }
    for (const Run& r : columns_) {
        const std::uint32_t p = table[row[r.a]];
        for (int k = 0; k < r.copies; ++k) {
            *out++ = p;
        }
        if (r.w != 0) {
            *out++ = blend(p, table[row[r.b]], r.w);
        }
    }
}

const std::uint32_t* SharpScaler::scaledRow(const IndexedPicture& picture, const PixelTable& table,
                                            int y, std::uint32_t* into) {
    // A blend takes two neighbouring rows, so odd and even rows never evict each other.
    const int slot = y & 1;
    if (cachedRow_[slot] == y) {
        return cached_[slot];
    }
    std::uint32_t* out = into ? into : cache_[slot].data();
    enlargeRow(picture, table, y, out);
    cachedRow_[slot] = y;
    cached_[slot] = out;
    return out;
}

SharpScaler::Rows SharpScaler::scale(const IndexedPicture& picture, const PixelTable& table,
                                     std::uint32_t* out, int pitch, const bool* changedRows) {
    // A new picture: nothing cached belongs to it.
    cachedRow_[0] = cachedRow_[1] = -1;
    Rows written{dstH_, 0};
    if (picture.width != srcW_ || picture.height != srcH_) {
        return Rows{};
    }
    const std::size_t bytes = static_cast<std::size_t>(dstW_) * 4;
    for (int y = 0; y < dstH_; ++y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        if (changedRows && !changedRows[t.a] && !changedRows[t.b]) {
            continue;
        }
        written.first = std::min(written.first, y);
        written.end = y + 1;
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        if (t.w == 0) {
            // A plain copy of a source row: enlarged straight into the output the first time,
            // and copied from there for the rows after that repeat it. Output rows written in
            // this call stay as they are, so the cache may point at them.
            const int slot = t.a & 1;
            if (cachedRow_[slot] == t.a) {
                std::memcpy(dst, cached_[slot], bytes);
            } else {
                scaledRow(picture, table, t.a, dst);
            }
            continue;
        }
        blendRows(scaledRow(picture, table, t.a), scaledRow(picture, table, t.b), t.w, dst,
                  dstW_);
    }
    return written.end > written.first ? written : Rows{};
}

}  // namespace marquee
