#include "scroll/band_rows.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__SSE2__) || defined(__wasm_simd128__) || defined(__ARM_NEON))
#define MARQUEE_BAND_VECTORS 1
#endif

namespace marquee {

MaskSet maskSet(const ShowImage& image) {
    MaskSet set;
    for (const Le16& entry : image.maskColours) {
        const std::uint16_t colour = entry.get();
        if (colour < 0x100 && !set.masked[colour]) {
            set.masked[colour] = true;
            set.colours[set.count++] = static_cast<std::uint8_t>(colour);
        }
    }
    return set;
}

namespace {

// The picture's pixels outside the clip columns of one row.
void copyOutside(const std::uint8_t* __restrict picture, std::uint8_t* __restrict strip,
                 std::size_t left, std::size_t right) {
    for (std::size_t x = 0; x < left; ++x) {
        strip[x] = picture[x];
    }
    for (std::size_t x = right; x < kScreenWidth; ++x) {
        strip[x] = picture[x];
    }
}

}  // namespace

void compositeRowsPlain(const std::uint8_t* __restrict picture, const std::uint8_t* __restrict band,
                        std::uint8_t* __restrict strip, std::size_t rows, std::size_t left,
                        std::size_t right, const MaskSet& masks) {
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* p = picture + r * kScreenWidth;
        const std::uint8_t* b = band + r * kBandStride;
        std::uint8_t* s = strip + r * kStripStride;
        copyOutside(p, s, left, right);
        for (std::size_t x = left; x < right; ++x) {
            s[x] = b[x] != 0 && !masks.masked[p[x]] ? b[x] : p[x];
        }
    }
}

#ifdef MARQUEE_BAND_VECTORS

namespace {

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr std::size_t kStep = sizeof(Bytes16);

Bytes16 load(const std::uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, kStep);
    return v;
}

void store(std::uint8_t* p, Bytes16 v) { std::memcpy(p, &v, kStep); }

Bytes16 splat(std::uint8_t value) {
    Bytes16 v;
    for (std::size_t i = 0; i < kStep; ++i) {
        v[i] = value;
    }
    return v;
}

// Sixteen pixels from `x`. Each depends only on the picture and the band there, so steps may
// overlap.
template <unsigned kMasks>
inline void compositeStep(const std::uint8_t* picture, const std::uint8_t* band,
                          std::uint8_t* strip, std::size_t x, const Bytes16* masks) {
    const Bytes16 p = load(picture + x);
    const Bytes16 b = load(band + x);
    Bytes16 keep = reinterpret_cast<Bytes16>(b == Bytes16{});
    for (unsigned i = 0; i < kMasks; ++i) {
        keep |= reinterpret_cast<Bytes16>(p == masks[i]);
    }
    store(strip + x, (b & ~keep) | (p & keep));
}

template <unsigned kMasks>
void compositeVectors(const std::uint8_t* picture, const std::uint8_t* band, std::uint8_t* strip,
                      std::size_t rows, std::size_t left, std::size_t right, const Bytes16* masks) {
    const std::size_t last = right - kStep;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* p = picture + r * kScreenWidth;
        const std::uint8_t* b = band + r * kBandStride;
        std::uint8_t* s = strip + r * kStripStride;
        copyOutside(p, s, left, right);
        std::size_t x = left;
        for (; x < last; x += kStep) {
            compositeStep<kMasks>(p, b, s, x, masks);
        }
        // The last sixteen columns, overlapping the step before.
        compositeStep<kMasks>(p, b, s, last, masks);
    }
}

}  // namespace

void compositeRows(const std::uint8_t* picture, const std::uint8_t* band, std::uint8_t* strip,
                   std::size_t rows, std::size_t left, std::size_t right, const MaskSet& masks) {
    if (right - left < kStep) {
        compositeRowsPlain(picture, band, strip, rows, left, right, masks);
        return;
    }
    Bytes16 vectors[8];
    for (unsigned i = 0; i < masks.count; ++i) {
        vectors[i] = splat(masks.colours[i]);
    }
    // One form for each number of mask colours, so no step tests more than there are.
    switch (masks.count) {
        case 0: compositeVectors<0>(picture, band, strip, rows, left, right, vectors); break;
        case 1: compositeVectors<1>(picture, band, strip, rows, left, right, vectors); break;
        case 2: compositeVectors<2>(picture, band, strip, rows, left, right, vectors); break;
        case 3: compositeVectors<3>(picture, band, strip, rows, left, right, vectors); break;
        case 4: compositeVectors<4>(picture, band, strip, rows, left, right, vectors); break;
        case 5: compositeVectors<5>(picture, band, strip, rows, left, right, vectors); break;
        case 6: compositeVectors<6>(picture, band, strip, rows, left, right, vectors); break;
        case 7: compositeVectors<7>(picture, band, strip, rows, left, right, vectors); break;
        default: compositeVectors<8>(picture, band, strip, rows, left, right, vectors); break;
    }
}

void shiftRow(std::uint8_t* row, std::size_t from, std::size_t bytes) {
    if (bytes < kStep) {
        std::memmove(row, row + from, bytes);
        return;
    }
    // Moving toward lower addresses, each step reads bytes no earlier step has written; the
    // last sixteen are read before any is written, since the steps before may overwrite them.
    const Bytes16 last = load(row + from + bytes - kStep);
    for (std::size_t i = 0; i + kStep <= bytes; i += kStep) {
        store(row + i, load(row + from + i));
    }
    store(row + bytes - kStep, last);
}

#else

void compositeRows(const std::uint8_t* picture, const std::uint8_t* band, std::uint8_t* strip,
                   std::size_t rows, std::size_t left, std::size_t right, const MaskSet& masks) {
    compositeRowsPlain(picture, band, strip, rows, left, right, masks);
}

void shiftRow(std::uint8_t* row, std::size_t from, std::size_t bytes) {
    std::memmove(row, row + from, bytes);
}

#endif

}  // namespace marquee
