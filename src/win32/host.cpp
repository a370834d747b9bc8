#include "win32/host.h"

#include <objbase.h>

#include <cstdio>

#include "live/picture.h"
#include "win32/files.h"
#include "win32/screenshot.h"

namespace marquee::win32 {

namespace {

// More keys than a BIOS buffer holds, many times over, between two of the show's waits.
constexpr std::size_t kKeyQueue = 64;

}  // namespace

Win32Host::Win32Host(PlayerWindow& window, WallClock& clock, std::function<void()> endProcess)
    : window_(window), clock_(clock), endProcess_(std::move(endProcess)) {
    keys_.reserve(kKeyQueue);
    taken_.reserve(kKeyQueue);
    arrived_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Win32Host::~Win32Host() {
    if (arrived_) {
        CloseHandle(arrived_);
    }
}

void Win32Host::queueKey(int hidUsage, KeyModifiers mods) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (keys_.size() >= kKeyQueue) {
            return;
        }
        keys_.push_back({hidUsage, mods});
    }
    SetEvent(arrived_);
}

void Win32Host::sleepUntil(std::int64_t wallNs) {
    for (std::int64_t now = clock_.nowNs(); now < wallNs; now = clock_.nowNs()) {
        clock_.sleepNs(wallNs - now);
    }
}

void Win32Host::awaitInput(std::int64_t wallNs) {
    const std::int64_t ns = wallNs - clock_.nowNs();
    if (ns > 0 && arrived_) {
        WaitForSingleObject(arrived_, static_cast<DWORD>((ns + 999'999) / 1'000'000));
    }
}

void Win32Host::pollInput(LiveInput& input) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        taken_.swap(keys_);
    }
    for (const Key& k : taken_) {
        input.key(k.usage, k.mods);
    }
    taken_.clear();
}

void Win32Host::present(const IndexedPicture& picture, const bool* changedRows) {
    window_.present(picture, changedRows);
}

void Win32Host::screenshot(const IndexedPicture& picture) {
    // The imaging component is reached through COM, set up on the show's thread for it.
    if (!comReady_) {
        comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
    screenshotRgb_.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    pictureRgb(picture, screenshotRgb_.data());
    std::string error;
    const std::wstring name =
        writeScreenshot(screenshotRgb_.data(), picture.width, picture.height, error);
    if (name.empty()) {
        std::fprintf(stderr, "marquee: no screenshot: %s\n", error.c_str());
        std::fflush(stderr);
        return;
    }
    std::printf("marquee: screenshot %s\n", narrow(name).c_str());
    std::fflush(stdout);
}

}  // namespace marquee::win32
