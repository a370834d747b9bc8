// Every test process starts as from a terminal on a desktop, but one whose display, X
// authority file and SDL drivers lead nowhere. A test that hands them on to a child, instead of
// giving it its own (test::childEnvironment, test::withoutDesktop), then fails on every
// machine, and not only on a desktop, where the child would find the user's display.
#include <cstdlib>

namespace {

const bool desktopSet = [] {
    setenv("DISPLAY", ":65533", 1);
    setenv("WAYLAND_DISPLAY", "marquee-test-no-display", 1);
    setenv("XAUTHORITY", "/nonexistent/Xauthority", 1);
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("SDL_RENDER_DRIVER", "no-such-driver", 1);
    return true;
}();

}  // namespace
