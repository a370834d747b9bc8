#include "scroll/band.h"

#include <algorithm>

namespace marquee {

// Placeholders until the band exists: the frame keeps its shape and its waits, and shows the
// picture rows under the band.
void stepScroller(Show& show) { show.platform.cpuWork(CpuWork::memoryBytes, 34 * 324); }

void bounceBand(Show&) {}

bool isMaskColour(const ShowImage&, std::uint8_t) { return false; }

void presentBand(Show& show) {
    ShowImage& image = show.image;
    const std::size_t y = std::min<std::size_t>(image.bandY.get(), kScreenHeight - kBandRows);
    std::copy_n(image.picturePixels + y * kScreenWidth, kBandRows * kScreenWidth, image.strip);
    show.platform.cpuWork(CpuWork::memoryBytes, kBandRows * kScreenWidth);
    show.platform.cpuWork(CpuWork::pixelTests, kBandRows * kScreenWidth);
    show.platform.waitRetrace();
    show.platform.writeVideoMemory(static_cast<std::uint16_t>(y * kScreenWidth), image.strip,
                                   kBandRows * kScreenWidth);
}

}  // namespace marquee
