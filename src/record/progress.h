// The progress line of a long export, as it reads at one moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marquee {

struct ProgressState {
    const char* label = "render";
    std::uint64_t frames = 0;
    double emulatedSeconds = 0.0;
    double wallSeconds = 0.0;  // since this pass began
    // Where the emulated run ends, when that is known (`--to`): the line then tells how much
    // is done and how long the rest will take at the speed so far.
    std::optional<double> endSeconds;
};

// "render: 840 frames, 12.0 s emulated, 41.3x real time, 40%, 0:01 left"
std::string progressText(const ProgressState& state);

}  // namespace marquee
