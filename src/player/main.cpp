// The Linux player: the program `marquee pack` writes for Linux. It plays the show it carries
// (or, carrying none, the built-in show, or a show file named on its command line) in an SDL
// window with sound, and holds nothing of the authoring tool: no manifests, no exporters, no
// image libraries. Beyond glibc it needs SDL2 alone.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_file.h"
#include "files/pack_trailer.h"
#include "files/show_file.h"
#include "live/about.h"
#include "live/headless.h"
#include "live/player_options.h"
#include "live/time_of_day.h"
#include "sdl/window.h"
#include "show/builtin_show.h"

static_assert(marquee::kPackedScreenCells == marquee::kTextScreenBytes);

namespace marquee::player {

namespace {

// The exit statuses, as the marquee tool has them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 3;

constexpr const char* kSelfPath = "/proc/self/exe";

struct Loaded {
    std::unique_ptr<ShowImage> image;
    MachineSettings machine = defaultMachineSettings();
    std::string title;  // the window's: the show's own name
    std::string error;
};

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

Loaded loadShow(const PlayerOptions& options, const std::string& name, PackedShow packed) {
    Loaded loaded;
    if (!options.show.empty()) {
        if (endsWith(options.show, ".toml")) {
            loaded.error = options.show +
                           ": a manifest is built into a show by marquee (marquee build); this "
                           "player plays show files";
            return loaded;
        }
        loaded.image = readShowImageFile(options.show, loaded.error);
        loaded.title = std::filesystem::path(options.show).filename().string();
        return loaded;
    }
    if (packed.image) {
        loaded.image = std::move(packed.image);
        loaded.title = packed.title.empty() ? name : packed.title;
        if (packed.screen) {
            loaded.machine.textScreen = packed.screen->cells;
            loaded.machine.cursorRow = packed.screen->cursorRow;
            loaded.machine.cursorColumn = packed.screen->cursorColumn;
        }
        return loaded;
    }
    loaded.image = std::make_unique<ShowImage>();
    copyBuiltinShow(*loaded.image);
    loaded.title = "marquee";
    return loaded;
}

int runHeadlessMode(const PlayerOptions& options, Loaded& loaded, const std::string& name) {
    loaded.machine.startTicks = options.startTicks ? *options.startTicks : hostTimeOfDayTicks();
    AtomicFile capture;
    std::string error;
    if (!options.capture.empty() && !capture.open(options.capture, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return kExitFailed;
    }
    const HeadlessResult r = runHeadless(*loaded.image, loaded.machine, options.frames,
                                         options.capture.empty() ? nullptr : capture.file());
    if (!r.ok) {
        capture.abandon();
        std::fprintf(stderr, "%s: %s: %s\n", name.c_str(), options.capture.c_str(),
                     r.error.c_str());
        return kExitFailed;
    }
    if (!options.capture.empty() && !capture.commit(error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return kExitFailed;
    }
    std::FILE* summary = options.capture == "-" ? stderr : stdout;
    std::fprintf(summary, "%llu show frames, %llu refreshes, %.3f s emulated\n",
                 static_cast<unsigned long long>(r.showFrames),
                 static_cast<unsigned long long>(r.refreshes), r.virtualSeconds);
    return r.exitCode;
}

int runWindowed(const PlayerOptions& options, Loaded& loaded, const std::string& name) {
    WindowOptions window;
    window.title = loaded.title;
    window.fullscreen = options.fullscreen;
    window.volume = options.volume;
    window.mute = options.mute;
    window.loop = options.loop;
    window.reduceFlashing = options.reduceFlashing;
    window.machine = loaded.machine;
    window.hostClock = true;
    const WindowResult r = runWindow(*loaded.image, window);
    switch (r.end) {
        case WindowEnd::noDisplay:
            std::fprintf(stderr, "%s: cannot open a window (%s)\n", name.c_str(), r.error.c_str());
            return kExitNoDisplay;
        case WindowEnd::closed: return kExitOk;
        case WindowEnd::finished: break;
    }
    return r.exitCode;
}

int run(int argc, char** argv, PackedShow packed) {
    const std::string name =
        argc > 0 && argv[0][0] ? std::filesystem::path(argv[0]).filename().string() : "marquee";
    if (!packed.error.empty()) {
        std::fprintf(stderr, "%s: %s; ask for a fresh copy.\n", name.c_str(),
                     packed.error.c_str());
        return kExitFailed;
    }
    const ParsedOptions parsed =
        parsePlayerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fputs(playerUsageError(name, parsed.error).c_str(), stderr);
        return kExitUsage;
    }
    const PlayerOptions& options = parsed.options;
    if (options.help) {
        std::fputs(playerUsage(name).c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("marquee %s (Linux player)\n%s\n", MARQUEE_VERSION, kCopyrightNotice);
        return kExitOk;
    }
    if (options.about) {
        std::printf("%s\n", kLinuxPlayerAbout);
        return kExitOk;
    }
    Loaded loaded = loadShow(options, name, std::move(packed));
    if (!loaded.image) {
        std::fprintf(stderr, "%s\n", loaded.error.c_str());
        return kExitFailed;
    }
    return options.headless ? runHeadlessMode(options, loaded, name)
                            : runWindowed(options, loaded, name);
}

}  // namespace

}  // namespace marquee::player

int main(int argc, char** argv) {
    // A packed copy is checked whole, its code included, before anything else runs, and a
    // damaged one says so with the C library alone: it runs as little of itself as it can
    // rather than damaged code, and never plays another show.
    marquee::OwnFile own = marquee::checkOwnFile(marquee::player::kSelfPath);
    if (own.check.verdict != marquee::SealVerdict::whole) {
        const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
        std::fprintf(stderr, "%s: ", slash ? slash + 1 : argc > 0 ? argv[0] : "marquee");
        std::fprintf(stderr, marquee::sealVerdictFormat(own.check.verdict),
                     static_cast<unsigned long long>(own.check.difference),
                     own.check.difference == 1 ? "" : "s");
        std::fputs("; ask for a fresh copy.\n", stderr);
        return 1;
    }
    marquee::PackedShow packed;
    if (!own.bytes.empty()) {
        packed = marquee::sealedShow(own.bytes, marquee::packedFileBytes());
        own.bytes = {};
    }
    return marquee::player::run(argc, argv, std::move(packed));
}
