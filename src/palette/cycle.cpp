#include "palette/cycle.h"

namespace marquee {

namespace {

// One colour from entry `from` to entry `to`, as one transfer: no tick may fall between a DAC
// index and its colour bytes.
void moveEntry(Platform& pc, std::uint8_t from, std::uint8_t to) {
    std::uint8_t rgb[3];
    pc.disableInterrupts();
    pc.readDacEntries(from, 1, rgb);
    pc.setDacEntries(to, 1, rgb);
    pc.enableInterrupts();
}

void readScratch(Show& show, std::uint8_t entry) {
    show.platform.disableInterrupts();
    show.platform.readDacEntries(entry, 1, show.image.rgbScratch);
    show.platform.enableInterrupts();
}

void writeScratch(Show& show, std::uint8_t entry) {
    show.platform.disableInterrupts();
    show.platform.setDacEntries(entry, 1, show.image.rgbScratch);
    show.platform.enableInterrupts();
}

}  // namespace

void cyclePalettes(Show& show) {
    ShowImage& image = show.image;
    show.platform.waitRetrace();
    for (unsigned i = 0; i < kCycleChannels; ++i) {
        if (image.cycleMode[i] == 2) {
            continue;
        }
        ++image.cycleCount[i];
        if (static_cast<std::int8_t>(image.cycleCount[i]) >= image.cycleDelay[i]) {
            image.cycleCount[i] = 0;
            if (image.cycleMode[i] == 1) {
                rotateDown(show, i);
            } else {
                rotateUp(show, i);
            }
        }
    }
    show.platform.cpuWork(CpuWork::loopSteps, kCycleChannels);
}

// Departure: a range whose first and last entries are the same is left as it is. The DOS loop
// stops only on reaching the entry past the last, so it would walk the whole palette, shifting
// the other 255 colours by one place.
void rotateDown(Show& show, unsigned channel) {
    const std::uint8_t first = show.image.cycleFirst[channel % kCycleChannels];
    const std::uint8_t last = show.image.cycleLast[channel % kCycleChannels];
    if (first == last) {
        return;
    }
    readScratch(show, first);
    for (std::uint8_t c = static_cast<std::uint8_t>(first + 1);; ++c) {
        moveEntry(show.platform, c, static_cast<std::uint8_t>(c - 1));
        if (c == last) {
            break;
        }
    }
    writeScratch(show, last);
}

void rotateUp(Show& show, unsigned channel) {
    const std::uint8_t first = show.image.cycleFirst[channel % kCycleChannels];
    const std::uint8_t last = show.image.cycleLast[channel % kCycleChannels];
    if (first == last) {
        return;
    }
    readScratch(show, last);
    for (std::uint8_t c = static_cast<std::uint8_t>(last - 1);; --c) {
        moveEntry(show.platform, c, static_cast<std::uint8_t>(c + 1));
        if (c == first) {
            break;
        }
    }
    writeScratch(show, first);
}

}  // namespace marquee
