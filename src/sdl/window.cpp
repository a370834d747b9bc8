#include "sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "live/bios_keys.h"
#include "live/screenshot.h"
#include "live/sound.h"
#include "live/steady_clock.h"
#include "sdl/audio_device.h"
#include "sdl/events.h"
#include "sdl/screen.h"

// SDL before 2.0.22 (Debian 11's) names no such hint and reads only the environment variable
// of the same name; a later SDL takes the hint.
#ifndef SDL_HINT_VIDEODRIVER
#define SDL_HINT_VIDEODRIVER "SDL_VIDEODRIVER"
#endif

namespace marquee {

// SDL's scancodes are the USB HID usages the key map is written in.
static_assert(SDL_SCANCODE_A == hid::a && SDL_SCANCODE_0 == hid::digit0 &&
              SDL_SCANCODE_F11 == hid::f11 && SDL_SCANCODE_F12 == hid::f12 &&
              SDL_SCANCODE_RETURN == hid::enter && SDL_SCANCODE_KP_ENTER == hid::padEnter &&
              SDL_SCANCODE_KP_PERIOD == hid::padPeriod);

namespace {

volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void requestStop(int) { stopSignalled = 1; }

// The live player's host in an SDL window: the show runs on the main thread, SDL's audio
// callback on its own.
class SdlHost final : public LiveHost {
public:
    SdlHost(Screen& screen, AudioDevice* audio, std::string showName, std::vector<PngChunk> text)
        : screen_(screen), audio_(audio), showName_(std::move(showName)), text_(std::move(text)) {}

    std::int64_t nowNs() override { return steadyNowNs(); }

    void sleepUntil(std::int64_t wallNs) override {
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wallNs)));
    }

    void awaitInput(std::int64_t wallNs) override {
        const std::int64_t ms = std::max<std::int64_t>(0, (wallNs - steadyNowNs()) / 1'000'000);
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
        // What woke us is taken at the next poll, however soon that comes.
        polledNs_ = kNeverPolled;
    }

    void pollInput(LiveInput& input) override {
        // The show asks at each of its waits, a few hundred times a second, and every ask is
        // a read on the X connection: once every few milliseconds is as quick for a key.
        const std::int64_t now = steadyNowNs();
        if (polledNs_ != kNeverPolled && now - polledNs_ < kInputPollNs) {
            return;
        }
        polledNs_ = now;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            deliverEvent(e, input);
            if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
                SDL_free(e.drop.file);
            }
        }
    }

    bool stopRequested() override { return stopSignalled != 0; }

    void present(const IndexedPicture& picture, const bool* changedRows) override {
        screen_.present(picture, changedRows);
    }

    void toggleFullscreen() override { screen_.toggleFullscreen(); }

    void overlay(const Overlay* overlay) override {
        screen_.setOverlay(overlay ? &overlay->image : nullptr);
    }

    void setTitle(const std::string& showName) override {
        // Another show was dropped in: the description was the first one's.
        if (showName != showName_) {
            text_.clear();
        }
        showName_ = showName;
        screen_.setTitle("marquee - " + showName);
    }

    // Named after the show on screen, as the title is.
    void screenshot(const IndexedPicture& picture) override {
        saveScreenshot(picture, showName_, text_);
    }

    // Closing the window or a signal ends marquee at once, as a user expects: the show is not
    // unwound, the devices are given back and nothing is left on disk.
    [[noreturn]] void endNow() override {
        if (audio_) {
            audio_->close();
        }
        SDL_Quit();
        std::fflush(nullptr);
        std::exit(0);
    }

private:
    static constexpr std::int64_t kInputPollNs = 4'000'000;
    static constexpr std::int64_t kNeverPolled = std::numeric_limits<std::int64_t>::min();

    Screen& screen_;
    AudioDevice* audio_;
    std::string showName_;
    std::vector<PngChunk> text_;
    std::int64_t polledNs_ = kNeverPolled;
};

WindowResult runWindowWith(const ShowImage* first, const WindowOptions& options, ShowFeed* feed) {
    WindowResult result;
    // Our own handlers, so that a signal ends the run wherever the show is.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
#if defined(__unix__) && !defined(__APPLE__)
    // Without a display server to talk to, say so rather than let SDL probe the console.
    if ((!asked || !*asked) && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        result.end = WindowEnd::noDisplay;
        result.error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return result;
    }
    // Only the display servers named in the environment are tried.
    if (!asked || !*asked) {
        std::string drivers;
        if (SDL_getenv("DISPLAY")) {
            drivers = "x11";
        }
        if (SDL_getenv("WAYLAND_DISPLAY")) {
            drivers += drivers.empty() ? "wayland" : ",wayland";
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        result.end = WindowEnd::noDisplay;
        result.error = SDL_GetError();
        return result;
    }
    // SDL falls back to drawing into memory when there is no display at all; that is no
    // window, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_Quit();
        result.end = WindowEnd::noDisplay;
        result.error = "no display found";
        return result;
    }
    auto screen = std::make_unique<Screen>();
    std::string error;
    const std::string title =
        options.title.empty() ? "marquee - " + options.showName : options.title;
    if (!screen->open(title, options.fullscreen, error)) {
        screen.reset();
        SDL_Quit();
        result.end = WindowEnd::noDisplay;
        result.error = error;
        return result;
    }
    std::unique_ptr<LiveSound> sound;
    std::unique_ptr<AudioDevice> audio;
    if (!options.mute) {
        sound = std::make_unique<LiveSound>(speakerAmplitudeForVolume(options.volume),
                                            AudioDevice::kLatencySamples);
        audio = std::make_unique<AudioDevice>(*sound);
        if (!audio->open(error)) {
            std::fprintf(stderr, "marquee: no audio device (%s); the show runs silent\n",
                         error.c_str());
            audio.reset();
            sound.reset();
        }
    }

    SdlHost host(*screen, audio.get(), options.showName, pngTextChunks(options.about));
    LiveOptions live;
    live.machine = options.machine;
    live.hostClock = options.hostClock;
    live.authorKeys = options.authorKeys;
    live.loop = options.loop;
    live.reduceFlashing = options.reduceFlashing;
    const LiveResult r = runLive(host, sound.get(), first, live, feed);
    result.end = r.end == LiveEnd::finished ? WindowEnd::finished : WindowEnd::closed;
    result.exitCode = r.exitCode;
    audio.reset();
    sound.reset();
    screen.reset();
    SDL_Quit();
    return result;
}

}  // namespace

WindowResult runWindow(const ShowImage& image, const WindowOptions& options) {
    return runWindowWith(&image, options, nullptr);
}

WindowResult runWindow(const ShowImage* first, const WindowOptions& options, ShowFeed& feed) {
    return runWindowWith(first, options, &feed);
}

}  // namespace marquee
