// One libFuzzer program per target: the target is chosen at compile time by MARQUEE_FUZZ_TARGET.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!marquee::fuzz::runTarget(MARQUEE_FUZZ_TARGET, {data, size})) {
        std::abort();
    }
    return 0;
}
