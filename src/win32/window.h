// The player's window, drawn with GDI: the monitor's image at the 4:3 shape of a CRT, as large
// as the window holds, sharp (the shared scaler), with black bars where the window's shape
// differs. Resizable; F11 or Alt+Enter toggle a borderless fullscreen on the window's monitor.
//
// The show runs on a thread of its own and presents from there; the window's messages are
// handled on the thread that created it. The scaled picture sits in a DIB section both draw
// from, under one lock.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "live/bios_keys.h"
#include "live/picture.h"
#include "live/sharp_scale.h"

namespace marquee::win32 {

// The picture last presented, as the monitor showed it: its colour indexes and palette.
struct ShownPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> palette{};
    PixelTable table{};
};

class PlayerWindow {
public:
    // A key went down: its position as a USB HID usage, and the modifiers held. Called on
    // the window's thread.
    using KeyHandler = std::function<void(int hidUsage, KeyModifiers mods)>;

    PlayerWindow() = default;
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;
    ~PlayerWindow();

    // Creates and shows the window; false with `error` when it cannot.
    bool create(HINSTANCE instance, const std::wstring& title, bool fullscreen, KeyHandler keys,
                std::string& error);
    HWND handle() const { return window_; }

    // From any thread: draws a new picture. `changedRows` flags the rows that differ from
    // the picture presented before, or is null when all are to be drawn.
    void present(const IndexedPicture& picture, const bool* changedRows);
    // From any thread: fullscreen on or off, done on the window's thread.
    void requestFullscreenToggle();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void toggleFullscreen();
    // With the lock held: the picture's rectangle in the client area, the DIB made to match,
    // and the whole picture scaled into it.
    void layout();
    void drawPicture(HDC dc, int firstRow, int endRow);
    IndexedPicture shownView() const;
    void drawBars(HDC dc);

    HWND window_ = nullptr;
    KeyHandler keys_;
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_{};
    // Repaints still to come after the size changed: Wine may go on showing pixels of the old
    // size for a while, whatever was painted meanwhile, so the window paints itself again a few
    // times over the second after.
    int repaintsLeft_ = 0;

    std::mutex lock_;
    RECT client_{};
    RECT picture_{};
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int bitsW_ = 0;
    int bitsH_ = 0;
    SharpScaler scaler_;
    ShownPicture frame_;
};

}  // namespace marquee::win32
