// Sharp scaling of the monitor's image to any size: as if enlarged by the smallest whole
// factor that reaches the final size on each axis (every pixel the same width), then brought
// to that size with linear filtering. At most one blended pixel lies between two source
// pixels, so edges stay crisp and no column is wider than its neighbours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "live/picture.h"

namespace marquee {

// Where the monitor's picture goes in an area of `areaW` x `areaH`: the largest 4:3 rectangle
// that fits, centred, with black bars beside or above and below it.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
PictureRect placePicture(int areaW, int areaH);

class SharpScaler {
public:
    // Prepares for a `srcW` x `srcH` picture onto `dstW` x `dstH`.
    void configure(int srcW, int srcH, int dstW, int dstH);
    // Writes the scaled picture as 32-bit words, each index through `table` (whose words have
    // 0xFF in their top byte), `pitch` words apart per row. With `changedRows` (one flag per
    // source row), only the output rows drawn from changed source rows are written; returns
    // the first and one past the last row written. With picture.changedColumns as well, only
    // the output columns drawn from the changed spans are written in those rows; `left` and
    // `right` bound the columns written.
    struct Rows {
        int first = 0;
        int end = 0;
        int left = 0;
        int right = 0;
    };
    Rows scale(const IndexedPicture& picture, const PixelTable& table, std::uint32_t* out,
               int pitch, const bool* changedRows = nullptr);

    int sourceWidth() const { return srcW_; }
    int sourceHeight() const { return srcH_; }
    int width() const { return dstW_; }
    int height() const { return dstH_; }
    // How many output pixels the last scale wrote.
    long pixelsWritten() const { return pixelsWritten_; }

private:
    // Where an output pixel takes its colour: source pixels a and b, b weighing w/256.
    struct Tap {
        int a;
        int b;
        std::uint32_t w;
    };
    static std::vector<Tap> taps(int source, int target);
    // Along a row the taps come as runs: `copies` pixels of source pixel a, then, where w is
    // not 0, one pixel blending a with b.
    struct Run {
        int a;
        int copies;
        int b;
        std::uint32_t w;
    };
    static std::vector<Run> runs(const std::vector<Tap>& taps);
    // Source row y enlarged across, at least output columns [first, end) of it, made unless
    // they are at hand already: into `into` (a row of the output) or, when that is null, a
    // buffer of ours. The row's columns are where they would be in a whole row.
    const std::uint32_t* scaledRow(const IndexedPicture& picture, const PixelTable& table, int y,
                                   int first, int end, std::uint32_t* into = nullptr);
    void enlargeRow(const IndexedPicture& picture, const PixelTable& table, int y, int first,
                    int end, std::uint32_t* out) const;
    // Source row y enlarged across into `rows` output rows from `out`, `pitch` words apart,
    // at least in output columns [first, end).
    void enlargeRows(const IndexedPicture& picture, const PixelTable& table, int y, int first,
                     int end, std::uint32_t* out, std::ptrdiff_t pitch, int rows);
    // Output columns [first, end) of the row between source rows t.a and t.b.
    void blendRow(const IndexedPicture& picture, const PixelTable& table, const Tap& t, int first,
                  int end, std::uint32_t* out);
    // Widens [first, end) to the output columns that source row y's changed span reaches.
    void outputColumns(const IndexedPicture& picture, const bool* changedRows, int y, int& first,
                       int& end) const;

    int srcW_ = 0;
    int srcH_ = 0;
    int dstW_ = 0;
    int dstH_ = 0;
    std::vector<Tap> columnTaps_;
    std::vector<Run> columns_;
    std::vector<Tap> rows_;
    // The first and one past the last output row each source row reaches; for each output
    // row, one past the last of the plain copies of its source row that follow it.
    std::vector<int> sourceFirst_;
    std::vector<int> sourceEnd_;
    std::vector<int> runEnd_;
    // The first and one past the last output column each source column reaches.
    std::vector<int> columnFirst_;
    std::vector<int> columnEnd_;
    // The whole factor across when every source pixel becomes that many copies; 0 otherwise.
    int wholeFactor_ = 0;
    long pixelsWritten_ = 0;
    // The two source rows last scaled across, by source row number, and where they are: in a
    // buffer of ours or in a row of the output written since the scale began.
    std::vector<std::uint32_t> cache_[2];
    int cachedRow_[2] = {-1, -1};
    int cachedFirst_[2] = {0, 0};
    int cachedEnd_[2] = {0, 0};
    const std::uint32_t* cached_[2] = {nullptr, nullptr};
};

}  // namespace marquee
