// Reduced flashing for the live players (--reduce-flashing): the picture a host presents, with
// each palette entry's colour held back from the show's while the entry has made as many
// transitions in the last second as three flashes take, over an area the flash check would
// flag (docs/flashing.md). Only the presented picture changes: the emulated machine, the
// screenshots and the recorder's outputs show what the show does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "live/flash.h"
#include "live/picture.h"

namespace marquee {

class FlashLimiter {
public:
    FlashLimiter();

    // What to present in place of `picture`, the monitor at `seconds` of virtual time (later
    // than the last). `redrawAll` is set when every row must be drawn again (the colours
    // differ from those presented last); otherwise the picture's changed rows still hold.
    // Valid until the next call.
    IndexedPicture limit(const IndexedPicture& picture, double seconds, bool& redrawAll);

    // Whether some colour is still held back from the show's: the picture is worth presenting
    // again at the next refresh even when the show's stands.
    bool pending() const { return pending_; }

    // The picture last handed out (empty before the first).
    IndexedPicture shown() const;

private:
    struct Entry {
        std::array<flash::TransitionSeries, 2> series;
        std::array<flash::TransitionTimes, 2> times;
    };
    flash::Look lookOf8(const std::uint8_t* rgb) const;
    bool wouldTransition(const Entry& e, const std::array<bool, 2>& held,
                         const flash::Look& look) const;

    std::array<float, 256> linear_{};
    std::array<Entry, 256> entries_{};
    std::array<std::uint8_t, 768> shown_{};
    // The last picture that was not all black: a blanked screen is its colours going to
    // black, so that they can be held back too.
    std::unique_ptr<std::uint8_t[]> indices_;
    int width_ = 0;
    int height_ = 0;
    bool started_ = false;
    bool pending_ = false;
    // The last picture handed out was a blanked screen, or had colours held back.
    bool blanked_ = false;
    bool held_ = false;
};

}  // namespace marquee
