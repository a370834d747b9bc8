// SDL's events as the live session receives them: keys with their modifiers by USB HID usage,
// a file dropped on the window, the window closed or uncovered.
#include "sdl/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marquee {
namespace {

class Recorded final : public LiveInput {
public:
    std::vector<std::string> seen;
    void key(int usage, KeyModifiers m) override {
        seen.push_back("key " + std::to_string(usage) + (m.ctrl ? " ctrl" : "") +
                       (m.shift ? " shift" : "") + (m.alt ? " alt" : ""));
    }
    void redraw() override { seen.push_back("redraw"); }
    void close() override { seen.push_back("close"); }
    void fileDropped(const std::string& path) override { seen.push_back("drop " + path); }
};

TEST(SdlEvents, ReachTheSessionAsKeysDropsRedrawsAndClose) {
    std::vector<SDL_Event> events;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_P;
    e.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
    events.push_back(e);
    e = {};
    e.type = SDL_KEYUP;  // only presses count
    e.key.keysym.scancode = SDL_SCANCODE_P;
    events.push_back(e);
    char file[] = "/tmp/my show.toml";
    e = {};
    e.type = SDL_DROPFILE;
    e.drop.file = file;
    events.push_back(e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    events.push_back(e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    events.push_back(e);
    Recorded input;
    for (const SDL_Event& ev : events) {
        deliverEvent(ev, input);
    }
    EXPECT_EQ(input.seen, (std::vector<std::string>{"key 19 ctrl shift", "drop /tmp/my show.toml",
                                                    "redraw", "close"}));
}

}  // namespace
}  // namespace marquee
