#include "live/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marquee {

namespace {

std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    // Red and blue, then green, each weighted in 8-bit fixed point.
    const std::uint32_t rb =
        (((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((p & 0x00FF00) * (256 - w) + (q & 0x00FF00) * w) >> 8) & 0x00FF00;
    return 0xFF000000u | rb | g;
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

void SharpScaler::configure(int srcW, int srcH, int dstW, int dstH) {
    if (srcW == srcW_ && srcH == srcH_ && dstW == dstW_ && dstH == dstH_) {
        return;
    }
    srcW_ = srcW;
    srcH_ = srcH;
    dstW_ = std::max(dstW, 0);
    dstH_ = std::max(dstH, 0);
    columns_ = taps(srcW, dstW_);
    rows_ = taps(srcH, dstH_);
    for (auto& c : cache_) {
        c.assign(static_cast<std::size_t>(dstW_), 0);
    }
    packed_.assign(static_cast<std::size_t>(std::max(srcW, 0)), 0);
    cachedRow_[0] = cachedRow_[1] = -1;
}

const std::uint32_t* SharpScaler::scaledRow(const std::uint8_t* rgb, int y) {
    // A blend takes two neighbouring rows, so odd and even rows never evict each other.
    const int slot = y & 1;
    if (cachedRow_[slot] == y) {
        return cache_[slot].data();
    }
    cachedRow_[slot] = y;
    const std::uint8_t* row = rgb + static_cast<std::size_t>(y) * srcW_ * 3;
    std::uint32_t* packed = packed_.data();
    for (int x = 0; x < srcW_; ++x) {
        packed[x] = 0xFF000000u | static_cast<std::uint32_t>(row[0]) << 16 |
                    static_cast<std::uint32_t>(row[1]) << 8 | row[2];
        row += 3;
    }
    std::uint32_t* out = cache_[slot].data();
    const Tap* t = columns_.data();
    for (int x = 0; x < dstW_; ++x) {
        out[x] = t[x].w == 0 ? packed[t[x].a] : blend(packed[t[x].a], packed[t[x].b], t[x].w);
    }
    return out;
}

SharpScaler::Rows SharpScaler::scale(const std::uint8_t* rgb, std::uint32_t* out, int pitch,
                                     const bool* changedRows) {
    // A new image: nothing cached belongs to it.
    cachedRow_[0] = cachedRow_[1] = -1;
    Rows written{dstH_, 0};
    for (int y = 0; y < dstH_; ++y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        if (changedRows && !changedRows[t.a] && !changedRows[t.b]) {
            continue;
        }
        written.first = std::min(written.first, y);
        written.end = y + 1;
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        const std::uint32_t* a = scaledRow(rgb, t.a);
        if (t.w == 0) {
            std::memcpy(dst, a, static_cast<std::size_t>(dstW_) * 4);
            continue;
        }
        const std::uint32_t* b = scaledRow(rgb, t.b);
        for (int x = 0; x < dstW_; ++x) {
            dst[x] = blend(a[x], b[x], t.w);
        }
    }
    return written.end > written.first ? written : Rows{};
}

}  // namespace marquee
