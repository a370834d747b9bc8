// A show's tune alone, played by the show's own tick handler on an emulated PC and written
// as the speaker sounds: for hearing a tune without building a show around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "layout/show_image.h"

namespace marquee {

struct TuneRenderResult {
    bool ok = false;
    std::string error;
    double seconds = 0.0;              // emulated time written
    std::uint64_t speakerChanges = 0;  // times the speaker started, stopped or changed tone
};

// The timer ticks one pass through the tune takes: each event duration / 48, at least one.
std::uint64_t tuneTicks(const ShowImage& image);

// Plays the tune of `image` `plays` times through into a 48 kHz WAV file, from the first tick
// to the tick where the next pass would begin. The file appears only when complete.
TuneRenderResult renderTuneWav(const ShowImage& image, unsigned plays,
                               const std::filesystem::path& wavPath);

}  // namespace marquee
