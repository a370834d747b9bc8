// The Windows player: plays the show it carries (packed by `marquee pack --target windows`),
// the built-in show when it carries none, or a show file named on its command line.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/pack_trailer.h"
#include "live/about.h"
#include "live/headless.h"
#include "live/player.h"
#include "live/player_options.h"
#include "live/sound.h"
#include "live/time_of_day.h"
#include "show/builtin_show.h"
#include "win32/audio.h"
#include "win32/clock.h"
#include "win32/files.h"
#include "win32/host.h"
#include "win32/window.h"

static_assert(marquee::kPackedScreenCells == marquee::kTextScreenBytes);

namespace marquee::win32 {

namespace {

constexpr UINT kShowEnded = WM_APP + 1;

// Standard output and error: the ones the program was given (a prompt's redirection, a pipe,
// Wine's terminal), or the console of the prompt it was started from. False when there is
// neither, as when it was double-clicked.
bool haveConsole() {
    static const bool have = [] {
        const HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
        if (out && out != INVALID_HANDLE_VALUE) {
            return true;
        }
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
            return false;
        }
        std::FILE* ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
        freopen_s(&ignored, "CONOUT$", "w", stderr);
        return true;
    }();
    return have;
}

void messageBox(const std::string& text, UINT icon) {
    MessageBoxW(nullptr, widen(text).c_str(), L"marquee", MB_OK | icon | MB_SETFOREGROUND);
}

// Something to read (--help, --version): on the console, else in a box.
void say(const std::string& text) {
    if (haveConsole()) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    } else {
        messageBox(text, MB_ICONINFORMATION);
    }
}

// A warning the show carries on after: on the console when there is one, never in a box that
// would hold the show up.
void warn(const std::string& text) {
    if (haveConsole()) {
        std::fprintf(stderr, "marquee: %s\n", text.c_str());
        std::fflush(stderr);
    }
}

// A fault: on the console, and in a box too when the user is looking at a window rather than
// a prompt.
void complain(const std::string& text, bool box) {
    if (haveConsole()) {
        std::fprintf(stderr, "marquee: %s\n", text.c_str());
        std::fflush(stderr);
    }
    if (box || !haveConsole()) {
        messageBox(text, MB_ICONERROR);
    }
}

struct Loaded {
    std::unique_ptr<ShowImage> image;
    MachineSettings machine = defaultMachineSettings();
    std::wstring title;  // the window's: the show's own name
    std::string error;
};

Loaded loadShow(const PlayerOptions& options, PackedShow packed) {
    Loaded loaded;
    if (!options.show.empty()) {
        const std::wstring path = widen(options.show);
        const std::string& s = options.show;
        if (s.size() >= 5 && s.compare(s.size() - 5, 5, ".toml") == 0) {
            loaded.error = s +
                           ": a manifest is built into a show on Linux (marquee build); this "
                           "player plays show files";
            return loaded;
        }
        loaded.image = readShowImageFile(path, loaded.error);
        loaded.title = fileName(path);
        return loaded;
    }
    const std::wstring self = ownPath();
    if (packed.image) {
        loaded.image = std::move(packed.image);
        loaded.title = packed.title.empty() ? fileStem(self) : widen(packed.title);
        if (packed.screen) {
            loaded.machine.textScreen = packed.screen->cells;
            loaded.machine.cursorRow = packed.screen->cursorRow;
            loaded.machine.cursorColumn = packed.screen->cursorColumn;
        }
        return loaded;
    }
    loaded.image = std::make_unique<ShowImage>();
    copyBuiltinShow(*loaded.image);
    loaded.title = L"marquee";
    return loaded;
}

int runHeadlessMode(const PlayerOptions& options, Loaded& loaded) {
    loaded.machine.startTicks = options.startTicks ? *options.startTicks : hostTimeOfDayTicks();
    std::FILE* capture = nullptr;
    std::wstring target;
    std::wstring temp;
    if (options.capture == "-") {
        _setmode(_fileno(stdout), _O_BINARY);
        capture = stdout;
    } else if (!options.capture.empty()) {
        // Written beside the target and renamed when whole.
        target = widen(options.capture);
        temp = target + L".part";
        capture = _wfopen(temp.c_str(), L"wb");
        if (!capture) {
            complain(options.capture + ": cannot write", false);
            return 1;
        }
    }
    const HeadlessResult r = runHeadless(*loaded.image, loaded.machine, options.frames, capture);
    bool ok = r.ok;
    std::string error = r.error;
    if (capture && capture != stdout) {
        ok = std::fclose(capture) == 0 && ok;
        if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ok = false;
            error = "cannot rename it into place";
        }
        if (!ok) {
            DeleteFileW(temp.c_str());
            complain(options.capture + ": " + (error.empty() ? "cannot write" : error), false);
            return 1;
        }
    } else if (!ok) {
        complain(error, false);
        return 1;
    }
    std::FILE* summary = capture == stdout ? stderr : stdout;
    std::fprintf(summary, "%llu show frames, %llu refreshes, %.3f s emulated\n",
                 static_cast<unsigned long long>(r.showFrames),
                 static_cast<unsigned long long>(r.refreshes), r.virtualSeconds);
    std::fflush(summary);
    return r.exitCode;
}

int runWindowed(const PlayerOptions& options, Loaded& loaded, HINSTANCE instance) {
    // A show plays until a key: the screen stays on meanwhile, as for a video.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    WallClock clock;
    PlayerWindow window;
    std::unique_ptr<Win32Host> host;
    const auto keys = [&host](int usage, KeyModifiers mods) {
        if (host) {
            host->queueKey(usage, mods);
        }
    };
    std::string error;
    if (!window.create(instance, loaded.title, options.fullscreen, keys, error)) {
        complain("cannot open a window: " + error, true);
        return 2;
    }
    std::unique_ptr<LiveSound> sound;
    WaveOut audio;
    if (!options.mute) {
        sound = std::make_unique<LiveSound>(std::clamp(options.volume, 0, 100) / 100.0 * 0.9);
        if (!audio.open(
                *sound, [&clock] { return clock.nowNs(); }, error)) {
            warn("no audio device (" + error + "); the show runs silent");
            sound.reset();
        }
    }
    // Closing the window ends the player at once, as it does on Linux: the show is not
    // unwound, the sound fades out first.
    const auto endNow = [&audio] {
        audio.close();
        std::fflush(nullptr);
        ExitProcess(0);
    };
    host = std::make_unique<Win32Host>(window, clock, endNow);
    const DWORD mainThread = GetCurrentThreadId();
    LiveResult result;
    std::thread show([&] {
        LiveOptions live;
        live.machine = loaded.machine;
        live.hostClock = true;
        live.loop = options.loop;
        live.reduceFlashing = options.reduceFlashing;
        result = runLive(*host, sound.get(), loaded.image.get(), live);
        PostThreadMessageW(mainThread, kShowEnded, 0, 0);
    });
    MSG msg;
    bool ended = false;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kShowEnded) {
            ended = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (!ended) {
        endNow();
    }
    show.join();
    audio.close();
    return result.end == LiveEnd::finished ? result.exitCode : 0;
}

int run(HINSTANCE instance) {
    // A packed copy is checked whole, its code included, before it does anything else: a
    // damaged one says so rather than running damaged code or playing another show (in a
    // box too, unless it was asked to run headless).
    PackedShow packed = readOwnPackedShow(ownPath());
    if (!packed.error.empty()) {
        bool headless = false;
        for (int i = 1; i < __argc; ++i) {
            headless = headless || std::wcscmp(__wargv[i], L"--headless") == 0;
        }
        const std::wstring self = fileName(ownPath());
        complain((self.empty() ? std::string("marquee-player.exe") : narrow(self)) + ": " +
                     packed.error + "; ask for a fresh copy.",
                 !headless);
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 1; i < __argc; ++i) {
        args.push_back(narrow(__wargv[i]));
    }
    const ParsedOptions parsed = parsePlayerOptions(args);
    std::string name = narrow(fileName(ownPath()));
    if (name.empty()) {
        name = "marquee-player.exe";
    }
    if (!parsed.error.empty()) {
        // The mistake and what the player takes, on the console or in one box.
        if (haveConsole()) {
            std::fputs(playerUsageError(name, parsed.error).c_str(), stderr);
            std::fflush(stderr);
        } else {
            messageBox(playerUsageError(name, parsed.error), MB_ICONERROR);
        }
        return 2;
    }
    const PlayerOptions& options = parsed.options;
    if (options.help) {
        say(playerUsage(name));
        return 0;
    }
    if (options.version) {
        say(std::string("marquee " MARQUEE_VERSION " (Windows player)\n") + kCopyrightNotice +
            "\n");
        return 0;
    }
    if (options.about) {
        say(std::string(kWindowsPlayerAbout) + "\n");
        return 0;
    }
    Loaded loaded = loadShow(options, std::move(packed));
    if (!loaded.image) {
        complain(loaded.error, !options.headless);
        return 1;
    }
    return options.headless ? runHeadlessMode(options, loaded)
                            : runWindowed(options, loaded, instance);
}

}  // namespace

}  // namespace marquee::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return marquee::win32::run(instance);
}
