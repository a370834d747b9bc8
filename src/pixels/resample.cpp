#include "pixels/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace marquee {

namespace {

// The input pixels one output pixel covers along an axis, with the share of each.
struct Span {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> spans(int source, int target) {
    std::vector<Span> out(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    for (int o = 0; o < target; ++o) {
        const double from = o * scale;
        const double to = (o + 1) * scale;
        Span& s = out[static_cast<std::size_t>(o)];
        s.first = static_cast<int>(std::floor(from));
        const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
        for (int i = s.first; i <= last; ++i) {
            const double covered = std::min<double>(to, i + 1) - std::max<double>(from, i);
            s.weights.push_back(static_cast<float>(covered / scale));
        }
    }
    return out;
}

}  // namespace

void resampleArea(const std::uint8_t* src, int srcW, int srcH, int channels, std::uint8_t* dst,
                  int dstW, int dstH, bool alphaLast) {
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0 || channels < 1 || channels > 4) {
        return;
    }
    const auto ch = static_cast<std::size_t>(channels);
    const bool weighted = alphaLast && channels > 1;
    // Rows first, across: srcH rows of dstW pixels, colours premultiplied when weighted.
    const std::vector<Span> across = spans(srcW, dstW);
    std::vector<float> middle(static_cast<std::size_t>(dstW) * static_cast<std::size_t>(srcH) * ch);
    for (int y = 0; y < srcH; ++y) {
        const std::uint8_t* row = src + static_cast<std::size_t>(y) * srcW * ch;
        float* out = middle.data() + static_cast<std::size_t>(y) * dstW * ch;
        for (int x = 0; x < dstW; ++x) {
            const Span& s = across[static_cast<std::size_t>(x)];
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < s.weights.size(); ++k) {
                const std::uint8_t* p = row + (static_cast<std::size_t>(s.first) + k) * ch;
                const float w = s.weights[k];
                const float a = weighted ? p[ch - 1] / 255.0f : 1.0f;
                for (std::size_t c = 0; c < ch; ++c) {
                    const bool alpha = weighted && c == ch - 1;
                    sum[c] += w * (alpha ? p[c] : p[c] * a);
                }
            }
            std::copy(sum, sum + ch, out + static_cast<std::size_t>(x) * ch);
        }
    }
    // Then down the columns.
    const std::vector<Span> down = spans(srcH, dstH);
    for (int y = 0; y < dstH; ++y) {
        const Span& s = down[static_cast<std::size_t>(y)];
        std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstW * ch;
        for (int x = 0; x < dstW; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < s.weights.size(); ++k) {
                const float* p =
                    middle.data() + ((static_cast<std::size_t>(s.first) + k) * dstW + x) * ch;
                for (std::size_t c = 0; c < ch; ++c) {
                    sum[c] += s.weights[k] * p[c];
                }
            }
            float unweight = 1.0f;
            if (weighted) {
                const float a = sum[ch - 1] / 255.0f;
                unweight = a > 0.0f ? 1.0f / a : 0.0f;
            }
            for (std::size_t c = 0; c < ch; ++c) {
                const bool alpha = weighted && c == ch - 1;
                const float v = alpha ? sum[c] : sum[c] * unweight;
                out[static_cast<std::size_t>(x) * ch + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
}

}  // namespace marquee
