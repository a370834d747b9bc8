// Pixel work shared by the picture readers and the exporters, standard library only.
#pragma once

#include <cstdint>

namespace marquee {

// Area averaging: each output pixel is the mean of the input area it covers, every input pixel
// weighted by the share of it that falls inside. Downscaling keeps each region's colour (no
// pixel is skipped, so fine detail does not alias); upscaling repeats pixels and blends only
// where an output pixel straddles two inputs. `channels` interleaved bytes a pixel (1-4); with
// `alphaLast` the last channel is alpha and the colours are weighted by it, so a transparent
// pixel does not darken its neighbours.
void resampleArea(const std::uint8_t* src, int srcW, int srcH, int channels, std::uint8_t* dst,
                  int dstW, int dstH, bool alphaLast = false);

}  // namespace marquee
