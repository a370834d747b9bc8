/*
 * Runs a show from its opening transition through a loop of frames to its closing transition, then
 * gives back the timer and text mode and exits. Everything works on one Show: its image holds the
 * settings and the picture, its platform is the machine. Once hooked, the timer tick works on that
 * same Show alongside the frame loop.
 */
#include "show/show.h"

#include <cstring>

#include "palette/cycle.h"
#include "scroll/band.h"
#include "scroll/font.h"
#include "transitions/text_effects.h"
#include "transitions/transitions.h"
#include "tune/tune.h"

namespace marquee {

namespace {

// The context is the Show that runShow hooks, so it has to live until the tick is restored.
void onTick(void* context) { onTimerTick(*static_cast<Show*>(context)); }

void frameLoop(Show& show) {
    std::uint64_t frames = 0;
    // One frame is drawn even if a key is already waiting. The key is only noticed here; runShow
    // reads it afterwards.
    do {
        showFrame(show);
        if (show.observer) {
            show.observer->onFrame(++frames);
        }
    } while (!show.platform.keyWaiting());
}

// Departure: an index outside a table would jump through a random address. A text effect
// outside 0-3 does nothing; an opening outside 0-9 (10, the live fade-out, needs the font
// set-up that comes after the opening) cuts the picture in; a closing outside 0-10 cuts to
// the cleared picture.
constexpr int kFallbackTransition = 0;

}  // namespace

const std::array<ShowOperation, kTextEffects> textEffects = {noEffect, textFadeOut, fontSlideRight,
                                                             fontSlideLeft};

const std::array<ShowOperation, kTransitions> transitions = {
    cutIn,    wipeUp,       wipeDown,    wipeLeft, wipeRight,  closeRows,
    openRows, closeColumns, openColumns, fadeIn,   fadeOutLive};

void runTextEffect(Show& show, int index) {
    if (index >= 0 && index < static_cast<int>(textEffects.size())) {
        textEffects[static_cast<std::size_t>(index)](show);
    }
}

void runTransition(Show& show, int index) {
    if (index < 0 || index >= static_cast<int>(transitions.size())) {
        index = kFallbackTransition;
    }
    transitions[static_cast<std::size_t>(index)](show);
}

void loadPicturePalette(Show& show) {
    show.platform.setDacEntries(0, 256, show.image.picturePalette);
}

void clearPicture(Show& show, int index) {
    // 10 is fadeOutLive, which keeps the picture's pixels; any other index goes on to a cleared
    // picture.
    if (index != 10) {
        std::memset(show.image.picturePixels, 0, sizeof show.image.picturePixels);
        show.platform.cpuWork(CpuWork::memoryBytes, sizeof show.image.picturePixels);
    }
}

void showFrame(Show& show) {
    cyclePalettes(show);
    stepScroller(show);
    bounceBand(show);
    presentBand(show);
}

void delayCentis(Show& show, std::uint16_t n) {
    // The PC's timer ticks about 18.2 times a second. For n = 100, 106 * 182 / 1000 gives 19
    // ticks; n = 0 still gives one. The cap keeps the sum within 16 bits.
    const std::uint32_t m = n >= 65530 ? 0xFFFFu : n + 6u;
    const auto ticks = static_cast<std::uint16_t>(m * 182u / 1000u);
    std::uint32_t last = show.platform.readTicks();
    for (std::uint16_t i = 0; i < ticks; ++i) {
        std::uint32_t now;
        // Counts changes instead of comparing with an end time, so the counter starting over does
        // no harm.
        do {
            now = show.platform.readTicks();
        } while (now == last);
        last = now;
    }
}

void runShow(Show& show) {
    ShowImage& image = show.image;
    Platform& pc = show.platform;

    runTextEffect(show, image.textEffect);
    pc.setVideoMode(0x13);
    // The tune is set up before the hook, as ticks can arrive from then on.
    initTune(show);
    const FarPointer saved = pc.hookTimerTick(TickHandler{onTick, &show});
    image.savedTimerVector[0].set(saved.segment);
    image.savedTimerVector[1].set(saved.offset);
    loadPicturePalette(show);

    int opening = image.openTransition;
    if (opening < 0 || opening > 9) {
        opening = kFallbackTransition;
    }
    runTransition(show, opening);
    if (show.observer) {
        show.observer->onOpened();
    }

    setupFont(show);
    frameLoop(show);

    pc.readKey();
    clearPicture(show, image.closeTransition);
    runTransition(show, image.closeTransition);
    if (show.observer) {
        show.observer->onClosed();
    }

    // The segment was stored first, but FarPointer takes the offset first, hence the swapped
    // indexes.
    pc.restoreTimerTick(
        FarPointer{image.savedTimerVector[1].get(), image.savedTimerVector[0].get()});
    pc.speakerOff();
    pc.setVideoMode(0x03);
    pc.exitProgram(0);
}

}  // namespace marquee
