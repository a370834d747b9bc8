#include <array>

#include "show/show.h"
#include "transitions/fades.h"
#include "transitions/transitions.h"

namespace marquee {

namespace {

constexpr unsigned kFadeSteps = 64;
constexpr std::array<std::uint8_t, 768> kBlack{};

}  // namespace

void fadeDownStep(Show& show) {
    std::uint8_t* work = show.image.paletteWork;
    show.platform.readDacEntries(0, 256, work);
    for (std::size_t i = 0; i < 768; ++i) {
        if (work[i] != 0) {
            --work[i];
        }
    }
    show.platform.cpuWork(CpuWork::loopSteps, 768);
    show.platform.waitRetrace();
    show.platform.setDacEntries(0, 256, work);
}

void fadeIn(Show& show) {
    Platform& pc = show.platform;
    // The palette goes black in one transfer, before the picture that it will hide is copied.
    pc.disableInterrupts();
    pc.setDacEntries(0, 256, kBlack.data());
    pc.enableInterrupts();
    pc.writeVideoMemory(0, show.image.picturePixels, sizeof show.image.picturePixels);

    std::uint8_t* work = show.image.paletteWork;
    const std::uint8_t* target = show.image.picturePalette;
    for (unsigned step = 0; step < kFadeSteps; ++step) {
        pc.readDacEntries(0, 256, work);
        for (std::size_t i = 0; i < 768; ++i) {
            if (work[i] != target[i]) {
                ++work[i];
            }
        }
        pc.cpuWork(CpuWork::loopSteps, 768);
        // Two waits back to back fall into one retrace: the palette changes at its start.
        pc.waitRetrace();
        pc.waitRetrace();
        pc.setDacEntries(0, 256, work);
    }
}

void fadeOutLive(Show& show) {
    for (unsigned step = 1; step <= kFadeSteps; ++step) {
        fadeDownStep(show);
        if (step != kFadeSteps) {
            showFrame(show);
        }
    }
}

}  // namespace marquee
