#include <cstdio>
#include <filesystem>
#include <memory>

#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "cli/text_screen_option.h"
#include "cli/watched_show.h"
#include "sdl/window.h"

namespace marquee::cli {

namespace {

struct RunArgs {
    std::string show;
    std::string textScreen;
    bool fullscreen = false;
    int volume = 50;
    bool mute = false;
    bool watch = false;
    bool allowOutside = false;
    bool reduceFlashing = false;
};

int doRun(const RunArgs& args) {
    std::string error;
    std::unique_ptr<WatchedShow> watched;
    std::unique_ptr<ShowImage> image;
    BuildResult built;
    if (args.watch) {
        // A broken first build still opens the window: the author is about to fix it.
        watched = std::make_unique<WatchedShow>(args.show, stderr, outsideFiles(args.allowOutside));
        // The screen named on the command line wins over the one the manifest names.
        watched->useManifestScreen(args.textScreen.empty());
        image = watched->first();
    } else {
        image = loadShowOrManifest(args.show, error, outsideFiles(args.allowOutside), &built);
        if (!image) {
            std::fprintf(stderr, "marquee run: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    WindowOptions options;
    options.showName =
        args.show.empty() ? "built-in show" : std::filesystem::path(args.show).filename().string();
    if (!args.watch) {
        options.about = describeShow(args.show, built, "run");
    }
    options.fullscreen = args.fullscreen;
    options.volume = args.volume;
    options.mute = args.mute;
    if (!chooseTextScreen(args.textScreen, built, args.show, options.machine, error)) {
        std::fprintf(stderr, "marquee run: %s\n", error.c_str());
        return kExitFailed;
    }
    options.hostClock = true;
    options.authorKeys = args.watch;
    options.reduceFlashing = args.reduceFlashing;
    if (args.watch) {
        std::fprintf(stderr, "marquee run: author keys: %s\n", kAuthorKeysHelp);
    }
    DroppedShows dropped(stderr, outsideFiles(args.allowOutside));
    const WindowResult r =
        runWindow(image.get(), options, watched ? static_cast<ShowFeed&>(*watched) : dropped);
    switch (r.end) {
        case WindowEnd::noDisplay:
            std::fprintf(stderr,
                         "marquee run: cannot open a window (%s); `marquee render` runs a show "
                         "without a display\n",
                         r.error.c_str());
            return kExitNoDisplay;
        case WindowEnd::closed: return kExitOk;
        case WindowEnd::finished: break;
    }
    return r.exitCode;
}

void addRunOptions(CLI::App& cmd, RunArgs& args) {
    cmd.add_option("--text-screen", args.textScreen,
                   "The DOS screen the show starts from (4000-byte screen or ANSI art file; - for "
                   "standard input)")
        ->type_name("FILE");
    cmd.add_flag("--fullscreen", args.fullscreen, "Start in fullscreen (Alt+Enter or F11 toggle)");
    cmd.add_option(
           "--volume", args.volume,
           "Speaker volume 0-100, in proportion; 100 is the loudest that never clips (default 50)")
        ->check(CLI::Range(0, 100));
    cmd.add_flag("--mute", args.mute, "No sound; the audio device is not opened");
    cmd.add_flag("--reduce-flashing", args.reduceFlashing,
                 "Hold back the picture's colours where it would flash more than three times a "
                 "second over a large area; this changes what the show shows (off by default; "
                 "screenshots stay the show's own)");
}

void addWatchOption(CLI::App& cmd, RunArgs& args) {
    cmd.add_flag("--watch", args.watch,
                 std::string("Rebuild and restart the show whenever the manifest or a file it "
                             "names changes; build errors are printed and the window stays open. "
                             "Author keys: ") +
                     kAuthorKeysHelp);
}

}  // namespace

int runBuiltinShow() { return doRun(RunArgs{}); }

void addRunCommand(CLI::App& app) {
    // The options write into these fields while main parses, after this function has returned; the
    // callback's copy of the pointer keeps them alive until then.
    auto args = std::make_shared<RunArgs>();
    CLI::App* cmd = app.add_subcommand(
        "run",
        "Play a show in a window with sound until a key is pressed (default: the "
        "built-in show). Keys: Alt+Enter or F11 fullscreen, F12 screenshot. A show file "
        "or manifest dropped on the window opens it");
    cmd->add_option("show", args->show,
                    "Show file or manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    addRunOptions(*cmd, *args);
    addWatchOption(*cmd, *args);
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        // ValidationError is a ParseError, so main reports it as a usage error before any window
        // opens.
        if (args->watch && !isManifestPath(args->show)) {
            throw CLI::ValidationError("--watch",
                                       "needs a show manifest (SHOW.toml) to rebuild from, not " +
                                           (args->show.empty() ? std::string("the built-in show")
                                                               : "the show file " + args->show));
        }
        // Refuses `run - --text-screen -`, where both would read standard input.
        requireOneStandardStream({args->show, args->textScreen}, "input");
        // Thrown even for status 0; a plain return would make main answer kExitOk after a failure.
        throw CLI::RuntimeError(doRun(*args));
    });
}

}  // namespace marquee::cli
