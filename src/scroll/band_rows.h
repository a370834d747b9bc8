// The band's per-pixel loops, over one row at a time: the composite of band over picture and
// the shift of a band row. Where the compiler offers 16-byte vectors (SSE2, WebAssembly SIMD,
// NEON) they run sixteen pixels a step; the plain form gives the same bytes everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/show_image.h"

namespace marquee {

// The picture colours the band passes behind: the distinct `maskColours` entries below 100h
// (an entry of 100h or more matches no colour), and the same as a table by colour.
struct MaskSet {
    std::uint8_t colours[8] = {};
    unsigned count = 0;
    bool masked[256] = {};
};

MaskSet maskSet(const ShowImage& image);

// Builds `rows` strip rows from the picture rows they cover and the band rows: in columns
// `left` to `right` - 1 (left < right <= 320) the band pixel where it is not 0 and the picture
// pixel is no mask colour, the picture pixel everywhere else. The strip, picture and band do
// not overlap.
void compositeRows(const std::uint8_t* picture, const std::uint8_t* band, std::uint8_t* strip,
                   std::size_t rows, std::size_t left, std::size_t right, const MaskSet& masks);
// The same, one pixel a step: the form for compilers without vectors.
void compositeRowsPlain(const std::uint8_t* picture, const std::uint8_t* band, std::uint8_t* strip,
                        std::size_t rows, std::size_t left, std::size_t right,
                        const MaskSet& masks);

// row[i] = row[from + i] for i < bytes, lowest address first, as the block move does.
void shiftRow(std::uint8_t* row, std::size_t from, std::size_t bytes);

}  // namespace marquee
