#include "tune/tune.h"

#include <algorithm>

namespace marquee {

namespace {

constexpr std::uint8_t kLastOctave = 8;
constexpr std::uint8_t kLastArticulation = 10;

// Departure: the events the player walks through are those that fit the tune block. A count
// above 2491 would take the player past the block and, in the end, past the image; with such a
// count the tune goes on with event 0 after event 2490.
std::uint16_t playableLength(const ShowImage& image) {
    return std::min<std::uint16_t>(image.tuneLength.get(), kTuneCapacity);
}

}  // namespace

void initTune(Show& show) { show.image.tuneLength.set(show.image.tuneHeaderCount()); }

void onTimerTick(Show& show) {
    ShowImage& image = show.image;
    if (image.musicOn == 0) {
        show.platform.speakerOff();
        return;
    }
    image.tickCount.set(static_cast<std::uint16_t>(image.tickCount.get() + 1));
    if (image.tickCount.get() < image.noteOffTick.get()) {
        return;
    }
    show.platform.speakerOff();
    if (image.tickCount.get() < image.noteEndTick.get()) {
        return;
    }
    nextTuneEvent(show);
}

void nextTuneEvent(Show& show) {
    ShowImage& image = show.image;
    const std::uint16_t length = playableLength(image);
    // Departure: with no events there is nothing to move to, and the DOS loop would spin in the
    // timer interrupt for ever. An empty tune is a silence of one tick that starts again.
    if (length == 0) {
        image.tunePos.set(0xFFFF);
        image.noteTicks.set(0);
        image.tickCount.set(0);
        image.noteOffTick.set(0);
        image.noteEndTick.set(0);
        show.platform.speakerOff();
        return;
    }
    std::uint16_t pos = static_cast<std::uint16_t>(image.tunePos.get() + 1);
    if (pos >= length) {
        pos = 0;
    }
    image.tunePos.set(pos);

    const TuneEvent event = tuneEventAt(image, pos);
    image.noteOctave = event.octave;
    image.noteSemitone = static_cast<std::uint8_t>(event.pitch - 1);
    image.noteArticulation = event.articulation;
    image.noteTicks.set(static_cast<std::uint16_t>(event.duration / kDurationPerTick));

    const std::uint16_t ticks = image.noteTicks.get();
    image.tickCount.set(0);
    if (image.noteSemitone < 12) {
        // Departure: an octave above 8 or an articulation above 10 would index past the end of
        // its table; they play as octave 8 and articulation 10, the highest the tables hold.
        const std::uint8_t octave = std::min(image.noteOctave, kLastOctave);
        const std::uint8_t articulation = std::min(image.noteArticulation, kLastArticulation);
        // Products are formed in 32 bits. Only tables no valid image holds could push a
        // quotient past 16 bits (a divide overflow on the PC); it stops at FFFFh.
        const std::uint32_t hz = std::uint32_t{image.octaveBase[octave].get()} *
                                 image.semitoneRatio[image.noteSemitone].get() / 10000u;
        show.platform.setTone(static_cast<std::uint16_t>(std::min<std::uint32_t>(hz, 0xFFFF)));
        show.platform.speakerOn();
        const std::uint32_t off =
            std::uint32_t{ticks} * image.articulationTenths[articulation].get() / 10u;
        image.noteOffTick.set(static_cast<std::uint16_t>(std::min<std::uint32_t>(off, 0xFFFF)));
        image.noteEndTick.set(ticks);
    } else {
        image.noteOffTick.set(ticks);
        image.noteEndTick.set(ticks);
        show.platform.speakerOff();
    }
}

}  // namespace marquee
