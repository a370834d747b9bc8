// The fuzz targets, by name: each feeds one reader (or a checked show) with bytes from anyone
// and says whether what came out keeps its promises (accepted tunes valid, a checked show run
// without fault). libFuzzer drives them in the clang build (tests/fuzz), and the regression
// test replays every input that ever failed through the same functions in the normal builds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace marquee::fuzz {

// False when the target's own check fails; a fault (an overrun, undefined behaviour) is the
// sanitizers' to catch. An unknown name is false too.
bool runTarget(std::string_view name, std::span<const std::uint8_t> input);

const std::vector<std::string_view>& targetNames();

}  // namespace marquee::fuzz
