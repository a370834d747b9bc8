// The headless recorder: runs a show in virtual time as fast as the host allows and writes
// what tests and exports need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/show_image.h"
#include "platform/emulated_pc.h"

namespace marquee {

enum class Capture { none, frames, refreshes };

struct RenderOptions {
    // A key is typed so that keyWaiting first answers yes at its N-th query.
    std::uint64_t frames = 350;
    // Keys at virtual times (seconds from the start) instead.
    std::vector<double> keyTimes;
    Capture capture = Capture::none;
    std::optional<std::filesystem::path> pngDir;
    std::optional<std::filesystem::path> wavPath;
    MachineSettings machine = defaultMachineSettings();

    // The stretch of virtual time the GIF, MP4 and WAV hold: by default from the first
    // refresh in mode 13h to the end of the closing transition.
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
    // Every second refresh, enlarged `gifScale` times (with the 4:3 shape: 320N x 240N).
    std::optional<std::filesystem::path> gifPath;
    int gifScale = 2;
    bool aspect = true;
    // Every refresh (or `mp4Fps` frames a second, each the nearest refresh), 320N x 240N.
    std::optional<std::filesystem::path> mp4Path;
    int mp4Scale = 5;
    std::optional<double> mp4Fps;
    // The archival master: every refresh at the monitor's own size in FFV1 and FLAC, and
    // beside it, when asked, the frames' checksums in ffmpeg's framemd5 form.
    std::optional<std::filesystem::path> mkvPath;
    std::optional<std::filesystem::path> framemd5Path;
    // What the show is (title, author, ...: a manifest's [about]), key and value in order, for
    // the exports that have room for it.
    std::vector<std::pair<std::string, std::string>> about;
    // A progress line on standard error; the command asks for it when that is a terminal.
    bool progress = false;
    // Sees the machine at the end of every refresh (its number from 1), for what the outputs
    // above do not cover.
    std::function<void(const EmulatedPc&, std::uint64_t)> onRefresh;
    // Sees each show frame of the frame loop as it is presented: its number from 1 and the
    // emulated time.
    std::function<void(std::uint64_t, double)> onFrame;
};

struct RenderResult {
    bool ok = false;
    std::string error;
    std::uint64_t showFrames = 0;
    std::uint64_t refreshes = 0;
    double virtualSeconds = 0.0;
    double wallSeconds = 0.0;
    int exitCode = 0;
    // The exported stretch: its refreshes, where it starts and how long it lasts.
    std::uint64_t exportedRefreshes = 0;
    double exportStartSeconds = 0.0;
    double exportSeconds = 0.0;
    std::uint64_t mp4Frames = 0;
    std::uint64_t mkvFrames = 0;
};

// Runs the show on a copy of `image`.
RenderResult renderShow(const ShowImage& image, const RenderOptions& options);

// The PNG captures a render writes, already in `folder` (frame-NNNNNN.png, refresh-NNNNNN.png,
// opened.png, closed.png), sorted: a second render into it would mix two runs.
std::vector<std::string> captureFilesIn(const std::filesystem::path& folder);

}  // namespace marquee
