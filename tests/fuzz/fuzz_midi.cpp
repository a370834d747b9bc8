// MIDI files from anyone: the reader must neither crash nor hang, and what it accepts must be
// a valid tune.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "author/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const marquee::TuneImport tune = marquee::parseMidi({data, size});
    if (tune.errors.empty()) {
        if (tune.events.empty() || tune.events.size() > marquee::kMaxTuneEvents) {
            std::abort();
        }
        for (const auto& e : tune.events) {
            if (e.octave > 8 || e.pitch > 12 || e.articulation > 10 || e.duration >= 48 * 256) {
                std::abort();
            }
        }
    }
    return 0;
}
