// The window player: a show on the emulated PC, shown in an SDL window and heard through the
// audio device, in step with the wall clock, until a key ends it or the window is closed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/emulated_pc.h"
#include "show/show_image.h"

namespace marquee {

struct WindowOptions {
    // Shown in the title after the program's name.
    std::string showName;
    bool fullscreen = false;
    int volume = 50;  // 0..100
    bool mute = false;
    MachineSettings machine = defaultMachineSettings();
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

}  // namespace marquee
