#include "win32/window.h"

#include <algorithm>
#include <cstring>

#include "platform/monitor.h"
#include "win32/scan_codes.h"

namespace marquee::win32 {

namespace {

constexpr wchar_t kClassName[] = L"marquee.player";
constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 720;
constexpr int kMinimumWidth = 160;
constexpr int kMinimumHeight = 120;
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr UINT kToggleFullscreen = WM_APP + 10;
constexpr UINT_PTR kRepaintTimer = 1;
constexpr UINT kRepaintMs = 100;
constexpr int kRepaints = 10;

bool altHeld(LPARAM flags) { return (flags & (1 << 29)) != 0; }

// The window's size for a client area of `w` x `h`.
SIZE outerSize(int w, int h) {
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, kWindowedStyle, FALSE, 0);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

PlayerWindow::~PlayerWindow() {
    if (window_) {
        DestroyWindow(window_);
    }
    if (memory_) {
        SelectObject(memory_, previous_);
        DeleteDC(memory_);
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
    }
}

bool PlayerWindow::create(HINSTANCE instance, const std::wstring& title, bool fullscreen,
                          KeyHandler keys, std::string& error) {
    keys_ = std::move(keys);
    frame_.indices.reserve(kMonitorMaxPixels);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A DC of its own, so presenting every frame does not fetch one. The picture is scaled to
    // the window: a new size repaints all of it, and nothing of the old size is kept.
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &PlayerWindow::windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        error = "cannot register the window class";
        return false;
    }
    // 960 x 720 at the screen's scale (the program is DPI aware), within the work area.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int clientW = MulDiv(kInitialWidth, dpi, 96);
    int clientH = MulDiv(kInitialHeight, dpi, 96);
    for (;;) {
        const SIZE outer = outerSize(clientW, clientH);
        if ((outer.cx <= work.right - work.left && outer.cy <= work.bottom - work.top) ||
            clientW <= kMinimumWidth) {
            break;
        }
        clientW = clientW * 7 / 8;
        clientH = clientW * 3 / 4;
    }
    const SIZE outer = outerSize(clientW, clientH);
    const int x = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);
    window_ = CreateWindowExW(0, kClassName, title.c_str(), kWindowedStyle, x, y, outer.cx,
                              outer.cy, nullptr, nullptr, instance, this);
    if (!window_) {
        error = "cannot create the window";
        return false;
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    if (fullscreen) {
        toggleFullscreen();
    }
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    return true;
}

void PlayerWindow::requestFullscreenToggle() {
    std::lock_guard<std::mutex> hold(lock_);
    if (window_) {
        PostMessageW(window_, kToggleFullscreen, 0, 0);
    }
}

LRESULT CALLBACK PlayerWindow::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<PlayerWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<PlayerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT PlayerWindow::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_SIZE: {
            {
                std::lock_guard<std::mutex> hold(lock_);
                layout();
            }
            InvalidateRect(window_, nullptr, FALSE);
            repaintsLeft_ = kRepaints;
            SetTimer(window_, kRepaintTimer, kRepaintMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (w != kRepaintTimer) {
                break;
            }
            InvalidateRect(window_, nullptr, FALSE);
            if (--repaintsLeft_ <= 0) {
                KillTimer(window_, kRepaintTimer);
            }
            return 0;
        case WM_ERASEBKGND: return 1;  // the bars are painted with the picture
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window_, &ps);
            {
                std::lock_guard<std::mutex> hold(lock_);
                drawBars(dc);
                drawPicture(dc, 0, bitsH_);
            }
            EndPaint(window_, &ps);
            return 0;
        }
        case WM_GETMINMAXINFO: {
            const SIZE least = outerSize(kMinimumWidth, kMinimumHeight);
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {least.cx, least.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            const RECT* r = reinterpret_cast<const RECT*>(l);
            SetWindowPos(window_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETCURSOR:
            // No pointer over a fullscreen show.
            if (fullscreen_ && LOWORD(l) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            if (message == WM_SYSKEYDOWN && w == VK_F4 && altHeld(l)) {
                break;  // Alt+F4 closes the window, as everywhere on Windows
            }
            const unsigned scan = (static_cast<unsigned>(l) >> 16) & 0xFF;
            const bool extended = (l & (1 << 24)) != 0;
            // Windows hands Pause and Num Lock over with each other's prefix.
            const int usage = w == VK_NUMLOCK ? hidUsageFromScanCode(0x45, true)
                              : w == VK_PAUSE ? hidUsageFromScanCode(0x45, false)
                                              : hidUsageFromScanCode(scan, extended);
            if (usage != 0 && keys_) {
                KeyModifiers mods;
                mods.shift = GetKeyState(VK_SHIFT) < 0;
                mods.ctrl = GetKeyState(VK_CONTROL) < 0;
                mods.alt = GetKeyState(VK_MENU) < 0;
                mods.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
                mods.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
                keys_(usage, mods);
            }
            return 0;
        }
        case WM_SYSCHAR:
        case WM_CHAR: return 0;  // keys went to the show already; no beep for Alt+letter
        case WM_SYSCOMMAND:
            // Alt or F10 alone would enter the menu loop of a window that has no menu, and
            // swallow the next key.
            if ((w & 0xFFF0) == SC_KEYMENU) {
                return 0;
            }
            break;
        case kToggleFullscreen: toggleFullscreen(); return 0;
        case WM_CLOSE: DestroyWindow(window_); return 0;
        case WM_DESTROY: {
            std::lock_guard<std::mutex> hold(lock_);
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(window_, message, w, l);
}

void PlayerWindow::toggleFullscreen() {
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    if (!fullscreen_) {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        windowed_.length = sizeof windowed_;
        if (!GetWindowPlacement(window_, &windowed_) ||
            !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &mi)) {
            return;
        }
        SetWindowLongPtrW(window_, GWL_STYLE, (style & ~kWindowedStyle) | WS_POPUP);
        SetWindowPos(window_, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
                     mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullscreen_ = true;
    } else {
        SetWindowLongPtrW(window_, GWL_STYLE, (style & ~WS_POPUP) | kWindowedStyle);
        SetWindowPlacement(window_, &windowed_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullscreen_ = false;
    }
    InvalidateRect(window_, nullptr, FALSE);
}

void PlayerWindow::layout() {
    if (!window_) {
        return;
    }
    GetClientRect(window_, &client_);
    const PictureRect p = placePicture(client_.right - client_.left, client_.bottom - client_.top);
    picture_ = {p.x, p.y, p.x + p.width, p.y + p.height};
    if (p.width != bitsW_ || p.height != bitsH_) {
        if (!memory_) {
            HDC dc = GetDC(window_);
            memory_ = CreateCompatibleDC(dc);
            ReleaseDC(window_, dc);
        }
        if (bitmap_) {
            SelectObject(memory_, previous_);
            DeleteObject(bitmap_);
            bitmap_ = nullptr;
            bits_ = nullptr;
        }
        bitsW_ = bitsH_ = 0;
        if (p.width > 0 && p.height > 0 && memory_) {
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
            bmi.bmiHeader.biWidth = p.width;
            bmi.bmiHeader.biHeight = -p.height;  // top row first, as the scaler writes
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 32;  // 0xAARRGGBB words are BGRA bytes: the DIB's order
            bmi.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            bitmap_ = CreateDIBSection(memory_, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (bitmap_) {
                previous_ = SelectObject(memory_, bitmap_);
                bits_ = static_cast<std::uint32_t*>(bits);
                bitsW_ = p.width;
                bitsH_ = p.height;
                std::memset(bits_, 0, static_cast<std::size_t>(bitsW_) * bitsH_ * 4);
            }
        }
    }
    if (bits_ && frame_.width > 0) {
        scaler_.configure(frame_.width, frame_.height, bitsW_, bitsH_);
        scaler_.scale(shownView(), frame_.table, bits_, bitsW_);
    }
}

void PlayerWindow::drawBars(HDC dc) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bars[4] = {
        {client_.left, client_.top, client_.right, picture_.top},
        {client_.left, picture_.bottom, client_.right, client_.bottom},
        {client_.left, picture_.top, picture_.left, picture_.bottom},
        {picture_.right, picture_.top, client_.right, picture_.bottom},
    };
    for (const RECT& r : bars) {
        if (r.right > r.left && r.bottom > r.top) {
            FillRect(dc, &r, black);
        }
    }
}

void PlayerWindow::drawPicture(HDC dc, int firstRow, int endRow) {
    if (bits_ && endRow > firstRow) {
        BitBlt(dc, picture_.left, picture_.top + firstRow, bitsW_, endRow - firstRow, memory_, 0,
               firstRow, SRCCOPY);
    }
}

IndexedPicture PlayerWindow::shownView() const {
    return {frame_.indices.data(), frame_.width, frame_.height, frame_.palette.data()};
}

void PlayerWindow::present(const IndexedPicture& picture, const bool* changedRows) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!window_) {
        return;
    }
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    const bool newShape = picture.width != frame_.width || picture.height != frame_.height;
    // Kept for repainting and resizing, within the room reserved for the largest picture.
    frame_.indices.assign(picture.indices, picture.indices + pixels);
    std::copy(picture.palette8, picture.palette8 + 768, frame_.palette.begin());
    frame_.table = pixelTable(frame_.palette.data(), PixelLayout::xrgb);
    frame_.width = picture.width;
    frame_.height = picture.height;
    if (!bits_) {
        layout();
        if (!bits_) {
            return;
        }
    } else {
        scaler_.configure(frame_.width, frame_.height, bitsW_, bitsH_);
    }
    // Only the columns that changed in the rows that did, as the picture says.
    IndexedPicture view = shownView();
    view.changedColumns = picture.changedColumns;
    const SharpScaler::Rows rows =
        scaler_.scale(view, frame_.table, bits_, bitsW_, newShape ? nullptr : changedRows);
    HDC dc = GetDC(window_);
    drawPicture(dc, rows.first, rows.end);
    ReleaseDC(window_, dc);
}

}  // namespace marquee::win32
