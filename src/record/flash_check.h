// The flash check: a show run headless for one pass of its script, as the recorder runs it,
// with the monitor's pictures measured for flashes (record/flash_analyser.h), and each stretch
// that breaks the thresholds told with its time, its area and what was making it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/show_image.h"
#include "live/flash.h"
#include "platform/emulated_pc.h"

namespace marquee {

struct FlashEpisode {
    flash::Kind kind = flash::Kind::general;
    double fromSeconds = 0.0;  // virtual time of the first moment that breaks the threshold
    double toSeconds = 0.0;    // and of the last
    double area = 0.0;         // the largest share of the picture flashing too fast, 0..1
    int flashesPerSecond = 0;  // the most at any place
    // What was making the picture change: the phase of the show, the cycling channels whose
    // entries flash there, screen blanking.
    std::vector<std::string> causes;
    // Where the script commands that changed the palette or the screen in the second before
    // and during the stretch begin: offsets into the image's script.
    std::vector<std::uint16_t> commands;
    // Where the same stretch, with the same causes, begins again later in the run.
    std::vector<double> again;
};

struct FlashCheckOptions {
    MachineSettings machine = defaultMachineSettings();
    // A pass whose script has not come round by then ends there.
    double mostSeconds = 300.0;
};

struct FlashCheckResult {
    std::vector<FlashEpisode> episodes;
    double seconds = 0.0;        // the virtual time the run lasted
    bool wholePass = true;       // false when mostSeconds cut the pass short
    std::uint64_t pictures = 0;  // the pictures measured (the refreshes that changed)
};

FlashCheckResult checkFlashes(const ShowImage& image, const FlashCheckOptions& options = {});

}  // namespace marquee
