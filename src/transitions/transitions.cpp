#include "transitions/transitions.h"

#include "palette/cycle.h"

namespace marquee {

namespace {

constexpr std::size_t kWidth = kScreenWidth;
constexpr std::size_t kHeight = kScreenHeight;

void copyRow(Show& show, std::size_t row) {
    const std::size_t at = row * kWidth;
    show.platform.writeVideoMemory(static_cast<std::uint16_t>(at), show.image.picturePixels + at,
                                   kWidth);
}

void copyPixel(Show& show, std::size_t x, std::size_t y) {
    const std::size_t at = y * kWidth + x;
    show.platform.writeVideoMemory(static_cast<std::uint16_t>(at), show.image.picturePixels + at,
                                   1);
}

void copyColumn(Show& show, std::size_t column) {
    for (std::size_t y = 0; y < kHeight; ++y) {
        copyPixel(show, column, y);
    }
    show.platform.cpuWork(CpuWork::loopSteps, kHeight);
}

// Two columns at once, row by row: the left pixel of each row, then the right one.
void copyColumnPair(Show& show, std::size_t left, std::size_t right) {
    for (std::size_t y = 0; y < kHeight; ++y) {
        copyPixel(show, left, y);
        copyPixel(show, right, y);
    }
    show.platform.cpuWork(CpuWork::loopSteps, kHeight);
}

// Every step of the row and column transitions ends alike: the palette keeps cycling, and the
// second wait holds each step to a refresh of its own.
void endStep(Show& show) {
    cyclePalettes(show);
    show.platform.waitRetrace();
}

}  // namespace

void cutIn(Show& show) {
    show.platform.screenOff();
    show.platform.writeVideoMemory(0, show.image.picturePixels, sizeof show.image.picturePixels);
    show.platform.screenOn();
}

// A backward block move: the row from its last byte to its first.
void copyRowBackward(Show& show, std::size_t row) {
    for (std::size_t x = kWidth; x-- > 0;) {
        copyPixel(show, x, row);
    }
}

void wipeUp(Show& show) {
    for (std::size_t s = 0; s < kHeight; ++s) {
        copyRowBackward(show, kHeight - 1 - s);
        endStep(show);
    }
}

void wipeDown(Show& show) {
    for (std::size_t s = 0; s < kHeight; ++s) {
        copyRow(show, s);
        endStep(show);
    }
}

void wipeLeft(Show& show) {
    for (std::size_t s = 0; s < kWidth; ++s) {
        copyColumn(show, kWidth - 1 - s);
        endStep(show);
    }
}

void wipeRight(Show& show) {
    for (std::size_t s = 0; s < kWidth; ++s) {
        copyColumn(show, s);
        endStep(show);
    }
}

void closeRows(Show& show) {
    for (std::size_t s = 0; s < kHeight / 2; ++s) {
        copyRow(show, s);
        copyRow(show, kHeight - 1 - s);
        endStep(show);
    }
}

void openRows(Show& show) {
    for (std::size_t s = 0; s < kHeight / 2; ++s) {
        copyRow(show, kHeight / 2 - 1 - s);
        copyRow(show, kHeight / 2 + s);
        endStep(show);
    }
}

void closeColumns(Show& show) {
    for (std::size_t s = 0; s < kWidth / 2; ++s) {
        copyColumnPair(show, s, kWidth - 1 - s);
        endStep(show);
    }
}

void openColumns(Show& show) {
    for (std::size_t s = 0; s < kWidth / 2; ++s) {
        copyColumnPair(show, kWidth / 2 - 1 - s, kWidth / 2 + s);
        endStep(show);
    }
}

}  // namespace marquee
