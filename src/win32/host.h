// The live player's host on Windows: the show runs on a thread of its own, the window's
// messages and the audio device on theirs. Keys typed in the window are queued here for the
// show's thread; pictures go to the window, which keeps a copy to repaint from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "live/host.h"
#include "win32/clock.h"
#include "win32/window.h"

namespace marquee::win32 {

class Win32Host final : public LiveHost {
public:
    // `endProcess` ends the player at once (the window was closed).
    Win32Host(PlayerWindow& window, WallClock& clock, std::function<void()> endProcess);
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;
    ~Win32Host() override;

    // From the window's thread.
    void queueKey(int hidUsage, KeyModifiers mods);

    std::int64_t nowNs() override { return clock_.nowNs(); }
    void sleepUntil(std::int64_t wallNs) override;
    void awaitInput(std::int64_t wallNs) override;
    void pollInput(LiveInput& input) override;
    bool stopRequested() override { return false; }
    void present(const IndexedPicture& picture, const bool* changedRows) override;
    void toggleFullscreen() override { window_.requestFullscreenToggle(); }
    void screenshot(const IndexedPicture& picture) override;
    void endNow() override { endProcess_(); }

private:
    struct Key {
        int usage;
        KeyModifiers mods;
    };

    PlayerWindow& window_;
    WallClock& clock_;
    std::function<void()> endProcess_;
    std::mutex lock_;
    std::vector<Key> keys_;
    std::vector<Key> taken_;
    HANDLE arrived_ = nullptr;  // signalled when a key is queued
    bool comReady_ = false;
    std::vector<std::uint8_t> screenshotRgb_;
};

}  // namespace marquee::win32
