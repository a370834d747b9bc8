// MIDI files from anyone: the reader must neither crash nor hang, and what it accepts must be
// a valid tune.
#include <cstddef>
#include <cstdint>

#include "author/midi.h"
#include "valid_tune.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    requireValidTune(marquee::parseMidi({data, size}));
    return 0;
}
