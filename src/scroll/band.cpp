#include "scroll/band.h"

#include <algorithm>
#include <cstring>

#include "scroll/band_rows.h"
#include "scroll/font.h"
#include "scroll/script.h"

namespace marquee {

namespace {

constexpr std::size_t kIntakeColumn = kScreenWidth;

}  // namespace

void stepScroller(Show& show) {
    ShowImage& image = show.image;
    if (image.scrollPhase.getSigned() >= 7) {
        renderGlyphColumn(show, nextDisplayChar(show));
        image.scrollPhase.set(0);
        for (std::size_t r = 0; r < kBandRows; ++r) {
            std::memcpy(image.scrollBand + r * kBandStride + kIntakeColumn,
                        image.glyphColumn + r * kGlyphColumnWidth, kGlyphColumnWidth);
        }
        show.platform.cpuWork(CpuWork::memoryBytes, sizeof image.glyphColumn);
    }
    // One block move a row, intake included: the columns the move leaves behind at the right
    // are overwritten by the next intake before they could scroll into view.
    // Departure: a speed or word count that does not fit the band would move bytes across
    // rows and past the band; the move is kept within each row.
    const std::uint16_t speed = image.scrollSpeed.get();
    const std::size_t from = std::min<std::size_t>(speed, kBandStride);
    const std::size_t bytes =
        std::min<std::size_t>(2u * image.scrollWords.get(), kBandStride - from);
    if (bytes > 0) {
        for (std::size_t r = 0; r < kBandRows; ++r) {
            shiftRow(image.scrollBand + r * kBandStride, from, bytes);
        }
        show.platform.cpuWork(CpuWork::memoryBytes, static_cast<std::uint32_t>(kBandRows * bytes));
    }
    image.scrollPhase.set(static_cast<std::uint16_t>(image.scrollPhase.get() + speed));
}

void bounceBand(Show& show) {
    ShowImage& image = show.image;
    const std::uint32_t y = image.bandY.get();
    if (image.bounceMode == 4) {
        return;
    }
    if (image.bounceMode == 0) {
        // Departure: a lower limit below the screen would carry the band off it (and its rows
        // past the picture); the band turns on the screen's last band row as at its limit.
        if (y + 1 >= image.bandBottom.get() || y + 1 > kLowestBandY) {
            image.bounceMode = 1;
        } else {
            image.bandY.set(static_cast<std::uint16_t>(y + 1));
        }
        return;
    }
    // Departure: a band on row 0 told to move up would wrap to row 65535 and stay off the
    // screen for half an hour; it turns at row 0 as at its limit.
    if (y == 0 || y - 1 <= image.bandTop.get()) {
        image.bounceMode = 0;
    } else {
        image.bandY.set(static_cast<std::uint16_t>(y - 1));
    }
}

bool isMaskColour(const ShowImage& image, std::uint8_t colour) {
    for (std::size_t i = 8; i-- > 0;) {
        if (image.maskColours[i].get() == colour) {
            return true;
        }
    }
    return false;
}

void presentBand(Show& show) {
    ShowImage& image = show.image;
    const std::size_t y = image.bandY.get();
    // Departure: band rows below the screen would be read past the picture and written past
    // the framebuffer; only the rows on the screen are built and shown.
    const std::size_t rows = y < kScreenHeight ? std::min(kBandRows, kScreenHeight - y) : 0;
    // Departure: a right clip column beyond 320 would composite the intake columns onto the
    // next strip row; band pixels stop at the screen's edge. A left clip at or beyond the
    // right one draws no band pixels.
    const std::size_t left = image.bandLeft.get();
    const std::size_t right = std::min<std::size_t>(image.bandRight.get(), kScreenWidth);
    const bool drawn = left < right && rows > 0;

    // The picture rows and the composite in one pass over each strip row: outside the clip
    // columns the picture, inside it the band where it is drawn. The strip ends as the copy
    // followed by the composite would leave it, and the work is charged as those two.
    if (drawn) {
        compositeRows(image.picturePixels + y * kScreenWidth, image.scrollBand, image.strip, rows,
                      left, right, maskSet(image));
    } else if (rows > 0) {
        std::memcpy(image.strip, image.picturePixels + y * kScreenWidth, rows * kScreenWidth);
    }
    show.platform.cpuWork(CpuWork::memoryBytes, static_cast<std::uint32_t>(rows * kScreenWidth));
    if (drawn) {
        show.platform.cpuWork(CpuWork::pixelTests,
                              static_cast<std::uint32_t>(rows * (right - left)));
    }

    // The finished rows go to the screen in one block as the retrace begins.
    show.platform.waitRetrace();
    if (rows > 0) {
        show.platform.writeVideoMemory(static_cast<std::uint16_t>(y * kScreenWidth), image.strip,
                                       rows * kScreenWidth);
    }
}

}  // namespace marquee
