// The window player: a show on the emulated PC, shown in an SDL window and heard through the
// audio device, in step with the wall clock, until a key ends it or the window is closed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "layout/show_image.h"
#include "live/player.h"
#include "platform/emulated_pc.h"

namespace marquee {

struct WindowOptions {
    // Shown in the title after the program's name.
    std::string showName;
    // The whole title instead, when not empty: a receiver's player is titled by its show.
    std::string title;
    // What the show is (a manifest's [about]), key and value, for the screenshots' PNG text.
    std::vector<std::pair<std::string, std::string>> about;
    bool fullscreen = false;
    int volume = 50;  // 0..100
    bool mute = false;
    MachineSettings machine = defaultMachineSettings();
    // Each show started in the window, a restarted one too, begins at the host's time of day
    // rather than at machine.startTicks.
    bool hostClock = false;
    // The author's keys and overlay (live/author_keys.h), for `run --watch`.
    bool authorKeys = false;
    // The show starts again whenever it ends, until Esc ends it or the window is closed.
    bool loop = false;
    // The picture's colours held back where it would flash (LiveOptions::reduceFlashing).
    bool reduceFlashing = false;
};

enum class WindowEnd {
    finished,   // the show ran to its exit
    closed,     // the window was closed or the process told to stop
    noDisplay,  // no window could be opened
};

struct WindowResult {
    WindowEnd end = WindowEnd::finished;
    int exitCode = 0;   // the program's own, when it finished
    std::string error;  // why no window opened
};

// Runs the show on a copy of `image`. Closing the window or SIGINT/SIGTERM ends the process
// at once with status 0, from inside the run: the show is not unwound.
WindowResult runWindow(const ShowImage& image, const WindowOptions& options);

// The same with restarts: starts with `first` (a black window while it is null) and, whenever
// `feed` offers a show, abandons the running one and starts the new one on a fresh machine in
// the same window. Ends when a show runs to its exit, or on a key while no show runs.
WindowResult runWindow(const ShowImage* first, const WindowOptions& options, ShowFeed& feed);

}  // namespace marquee
