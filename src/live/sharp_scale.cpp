#include "live/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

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

PictureRect placePicture(int areaW, int areaH) {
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
    columnTaps_ = taps(srcW, dstW_);
    columns_ = runs(columnTaps_);
    rows_ = taps(srcH, dstH_);
    // The output rows each source row reaches, and where each run of plain copies of one
    // source row ends (a blended row is a run of its own).
    sourceFirst_.assign(static_cast<std::size_t>(std::max(srcH, 0)), dstH_);
    sourceEnd_.assign(static_cast<std::size_t>(std::max(srcH, 0)), 0);
    runEnd_.assign(static_cast<std::size_t>(dstH_), 0);
    for (int y = dstH_ - 1; srcH > 0 && y >= 0; --y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        for (const int r : {t.a, t.b}) {
            const auto at = static_cast<std::size_t>(r);
            sourceFirst_[at] = std::min(sourceFirst_[at], y);
            sourceEnd_[at] = std::max(sourceEnd_[at], y + 1);
        }
        const bool runs = t.w == 0 && y + 1 < dstH_ &&
                          rows_[static_cast<std::size_t>(y + 1)].w == 0 &&
                          rows_[static_cast<std::size_t>(y + 1)].a == t.a;
        runEnd_[static_cast<std::size_t>(y)] =
            runs ? runEnd_[static_cast<std::size_t>(y + 1)] : y + 1;
    }
    // The output columns each source column reaches, as either pixel of a tap.
    columnFirst_.assign(static_cast<std::size_t>(std::max(srcW, 0)), dstW_);
    columnEnd_.assign(static_cast<std::size_t>(std::max(srcW, 0)), 0);
    for (int i = 0; srcW > 0 && i < dstW_; ++i) {
        const Tap& t = columnTaps_[static_cast<std::size_t>(i)];
        for (const int c : {t.a, t.b}) {
            const auto at = static_cast<std::size_t>(c);
            columnFirst_[at] = std::min(columnFirst_[at], i);
            columnEnd_[at] = std::max(columnEnd_[at], i + 1);
        }
    }
    // A column no output pixel takes (when shrinking) reaches from where the next one that is
    // taken begins to where the last one before it ends: nothing of its own.
    for (int c = srcW - 2; c >= 0; --c) {
        const auto at = static_cast<std::size_t>(c);
        columnFirst_[at] = std::min(columnFirst_[at], columnFirst_[at + 1]);
    }
    for (int c = 1; c < srcW; ++c) {
        const auto at = static_cast<std::size_t>(c);
        columnEnd_[at] = std::max(columnEnd_[at], columnEnd_[at - 1]);
    }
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

#if defined(__GNUC__) && (defined(__SSE2__) || defined(__wasm_simd128__) || defined(__ARM_NEON))
#define MARQUEE_SCALE_VECTORS 1
typedef std::uint32_t Words4 __attribute__((vector_size(16)));

// Four pixels, each K times, as K vectors of four: vector J takes pixels (4J + i) / K.
template <int K, int J>
Words4 spread(Words4 v) {
#if defined(__clang__) || __GNUC__ >= 12
    return __builtin_shufflevector(v, v, (4 * J) / K, (4 * J + 1) / K, (4 * J + 2) / K,
                                   (4 * J + 3) / K);
#else
    // GCC before 12 (Debian 11's, which builds the Linux player for the oldest glibc) has
    // only its own shuffle, with the lanes as a vector.
    return __builtin_shuffle(
        v, Words4{(4 * J) / K, (4 * J + 1) / K, (4 * J + 2) / K, (4 * J + 3) / K});
#endif
}

void store(std::uint32_t* out, Words4 v) { std::memcpy(out, &v, 16); }

template <int K, std::size_t... J>
void storeSpread(Words4 v, std::uint32_t* out, std::index_sequence<J...>) {
    (store(out + 4 * J, spread<K, static_cast<int>(J)>(v)), ...);
}

template <int K>
void storeSpread(Words4 v, std::uint32_t* out) {
    storeSpread<K>(v, out, std::make_index_sequence<K>{});
}

Words4 lookUp4(const std::uint8_t* row, const PixelTable& table) {
    return Words4{table[row[0]], table[row[1]], table[row[2]], table[row[3]]};
}

// Each byte of a weighted (256 - w) with b weighted w, as blendRows mixes them.
Words4 blend4(Words4 a, Words4 b, std::uint32_t w) {
    typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef std::uint16_t Words16 __attribute__((vector_size(32)));
    const auto wb = static_cast<std::uint16_t>(w);
    const auto wa = static_cast<std::uint16_t>(256 - w);
    Bytes16 pa;
    Bytes16 pb;
    std::memcpy(&pa, &a, 16);
    std::memcpy(&pb, &b, 16);
    const Words16 sum =
        __builtin_convertvector(pa, Words16) * wa + __builtin_convertvector(pb, Words16) * wb;
    const Bytes16 mixed = __builtin_convertvector(sum >> 8, Bytes16);
    Words4 out;
    std::memcpy(&out, &mixed, 16);
    return out;
}
#endif

// Source pixels [first, end) of a row enlarged across by a whole factor `K` (each index
// through the table, K copies of it) into `N` output rows `pitch` words apart at once: one
// look-up for all of them, and no second pass to copy the first row into the others.
template <int K, int N>
void repeatRows(const std::uint8_t* row, int first, int end, const PixelTable& table,
                std::uint32_t* out, std::ptrdiff_t pitch) {
    int x = first;
#ifdef MARQUEE_SCALE_VECTORS
    for (; x + 4 <= end; x += 4) {
        const Words4 v = lookUp4(row + x, table);
        std::uint32_t* at = out + static_cast<std::ptrdiff_t>(x) * K;
        for (int n = 0; n < N; ++n) {
            storeSpread<K>(v, at + n * pitch);
        }
    }
#endif
    for (; x < end; ++x) {
        const std::uint32_t p = table[row[x]];
        std::uint32_t* at = out + static_cast<std::ptrdiff_t>(x) * K;
        for (int n = 0; n < N; ++n) {
            for (int k = 0; k < K; ++k) {
                at[n * pitch + k] = p;
            }
        }
    }
}

template <int K>
void repeatRows(const std::uint8_t* row, int first, int end, const PixelTable& table,
                std::uint32_t* out, std::ptrdiff_t pitch, int rows) {
    // Four rows a pass at most: a source row rarely covers more, and the stores stay few.
    for (; rows > 0; rows -= 4, out += 4 * pitch) {
        switch (rows) {
            case 1: repeatRows<K, 1>(row, first, end, table, out, pitch); break;
            case 2: repeatRows<K, 2>(row, first, end, table, out, pitch); break;
            case 3: repeatRows<K, 3>(row, first, end, table, out, pitch); break;
            default: repeatRows<K, 4>(row, first, end, table, out, pitch); break;
        }
    }
}

// Source pixels [first, end) of rows `a` and `b` mixed, b weighing w/256, K copies of each
// mix: a blended row at a whole factor across, straight from the indexes.
template <int K>
void blendRow(const std::uint8_t* a, const std::uint8_t* b, int first, int end,
              const PixelTable& table, std::uint32_t w, std::uint32_t* out) {
    int x = first;
#ifdef MARQUEE_SCALE_VECTORS
    for (; x + 4 <= end; x += 4) {
        storeSpread<K>(blend4(lookUp4(a + x, table), lookUp4(b + x, table), w),
                       out + static_cast<std::ptrdiff_t>(x) * K);
    }
#endif
    for (; x < end; ++x) {
        const std::uint32_t p = blend(table[a[x]], table[b[x]], w);
        std::uint32_t* at = out + static_cast<std::ptrdiff_t>(x) * K;
        for (int k = 0; k < K; ++k) {
            at[k] = p;
        }
    }
}

// At a whole factor across of 1 to 6: calls f(K, from, to) with K as a constant and the
// source pixels [from, to) whose copies cover output columns [first, end), and says so.
template <typename F>
bool atWholeFactor(int factor, int first, int end, F&& f) {
    if (factor < 1 || factor > 6) {
        return false;
    }
    const int from = first / factor;
    const int to = (end + factor - 1) / factor;
    switch (factor) {
        case 1: f(std::integral_constant<int, 1>{}, from, to); break;
        case 2: f(std::integral_constant<int, 2>{}, from, to); break;
        case 3: f(std::integral_constant<int, 3>{}, from, to); break;
        case 4: f(std::integral_constant<int, 4>{}, from, to); break;
        case 5: f(std::integral_constant<int, 5>{}, from, to); break;
        default: f(std::integral_constant<int, 6>{}, from, to); break;
    }
    return true;
}

}  // namespace

void SharpScaler::enlargeRow(const IndexedPicture& picture, const PixelTable& table, int y,
                             int first, int end, std::uint32_t* out) const {
    // Indexes go through the table straight into the enlarged row.
    const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * picture.width;
    if (first == 0 && end == dstW_) {
        for (const Run& r : columns_) {
            const std::uint32_t p = table[row[r.a]];
            for (int k = 0; k < r.copies; ++k) {
                *out++ = p;
            }
            if (r.w != 0) {
                *out++ = blend(p, table[row[r.b]], r.w);
            }
        }
        return;
    }
    for (int i = first; i < end; ++i) {
        const Tap& t = columnTaps_[static_cast<std::size_t>(i)];
        const std::uint32_t p = table[row[t.a]];
        out[i] = t.w == 0 ? p : blend(p, table[row[t.b]], t.w);
    }
}

void SharpScaler::enlargeRows(const IndexedPicture& picture, const PixelTable& table, int y,
                              int first, int end, std::uint32_t* out, std::ptrdiff_t pitch,
                              int rows) {
    const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * picture.width;
    if (atWholeFactor(wholeFactor_, first, end, [&](auto k, int from, int to) {
            repeatRows<decltype(k)::value>(row, from, to, table, out, pitch, rows);
        })) {
        return;
    }
    // Elsewhere the row is made once, in the first output row, and copied to the others.
    const std::uint32_t* made = scaledRow(picture, table, y, first, end, out);
    const auto count = static_cast<std::size_t>(end - first);
    for (int n = made == out ? 1 : 0; n < rows; ++n) {
        std::memcpy(out + n * pitch + first, made + first, count * 4);
    }
}

void SharpScaler::blendRow(const IndexedPicture& picture, const PixelTable& table, const Tap& t,
                           int first, int end, std::uint32_t* out) {
    if (atWholeFactor(wholeFactor_, first, end, [&](auto k, int from, int to) {
            const auto row = [&](int y) {
                return picture.indices + static_cast<std::size_t>(y) * picture.width;
            };
            marquee::blendRow<decltype(k)::value>(row(t.a), row(t.b), from, to, table, t.w, out);
        })) {
        return;
    }
    const std::uint32_t* a = scaledRow(picture, table, t.a, first, end);
    const std::uint32_t* b = scaledRow(picture, table, t.b, first, end);
    blendRows(a + first, b + first, t.w, out + first, end - first);
}

const std::uint32_t* SharpScaler::scaledRow(const IndexedPicture& picture, const PixelTable& table,
                                            int y, int first, int end, std::uint32_t* into) {
    // A blend takes two neighbouring rows, so odd and even rows never evict each other.
    const int slot = y & 1;
    if (cachedRow_[slot] == y && cachedFirst_[slot] <= first && end <= cachedEnd_[slot]) {
        return cached_[slot];
    }
    std::uint32_t* out = into ? into : cache_[slot].data();
    enlargeRow(picture, table, y, first, end, out);
    cachedRow_[slot] = y;
    cachedFirst_[slot] = first;
    cachedEnd_[slot] = end;
    cached_[slot] = out;
    return out;
}

void SharpScaler::outputColumns(const IndexedPicture& picture, const bool* changedRows, int y,
                                int& first, int& end) const {
    const ColumnSpan* spans = changedRows ? picture.changedColumns : nullptr;
    if (!spans || !changedRows[y]) {
        return;
    }
    const ColumnSpan s = spans[y];
    const int from = std::min<int>(s.first, srcW_);
    const int to = std::min<int>(s.end, srcW_);
    if (from >= to) {
        // A flagged row that names no column: all of it, to be safe.
        first = 0;
        end = dstW_;
        return;
    }
    first = std::min(first, columnFirst_[static_cast<std::size_t>(from)]);
    end = std::max(end, columnEnd_[static_cast<std::size_t>(to - 1)]);
}

SharpScaler::Rows SharpScaler::scale(const IndexedPicture& picture, const PixelTable& table,
                                     std::uint32_t* out, int pitch, const bool* changedRows) {
    // A new picture: nothing cached belongs to it.
    cachedRow_[0] = cachedRow_[1] = -1;
    pixelsWritten_ = 0;
    Rows written{dstH_, 0, dstW_, 0};
    if (picture.width != srcW_ || picture.height != srcH_) {
        return Rows{};
    }
    const bool spans = changedRows && picture.changedColumns;
    // Output rows in order, only those that changed source rows reach: the taps' source rows
    // never go back, so a row reached from two of them is still written once.
    int y = 0;
    for (int source = 0; source < srcH_; ++source) {
        if (changedRows && !changedRows[source]) {
            continue;
        }
        const auto at = static_cast<std::size_t>(source);
        for (y = std::max(y, sourceFirst_[at]); y < sourceEnd_[at];) {
            const Tap& t = rows_[static_cast<std::size_t>(y)];
            // Output rows that are all plain copies of one source row are written together.
            const int next = runEnd_[static_cast<std::size_t>(y)];
            const int from = y;
            y = next;
            // The output columns that may have changed: all of them, or those the changed
            // source rows reach.
            int first = 0;
            int end = dstW_;
            if (spans) {
                first = dstW_;
                end = 0;
                outputColumns(picture, changedRows, t.a, first, end);
                if (t.w != 0) {
                    outputColumns(picture, changedRows, t.b, first, end);
                }
                if (first >= end) {
                    continue;
                }
            }
            written.first = std::min(written.first, from);
            written.end = next;
            written.left = std::min(written.left, first);
            written.right = std::max(written.right, end);
            pixelsWritten_ += static_cast<long>(next - from) * (end - first);
            std::uint32_t* dst =
                out + static_cast<std::size_t>(from) * static_cast<std::size_t>(pitch);
            if (t.w == 0) {
                enlargeRows(picture, table, t.a, first, end, dst, pitch, next - from);
            } else {
                blendRow(picture, table, t, first, end, dst);
            }
        }
    }
    return written.end > written.first ? written : Rows{};
}

}  // namespace marquee
