#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "author/captions.h"
#include "author/script_timeline.h"
#include "author/show_info.h"
#include "cli/commands.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "cli/text_screen_option.h"
#include "files/atomic_file.h"
#include "files/interrupt_cleanup.h"
#include "files/standard_streams.h"
#include "live/time_of_day.h"
#include "record/pixel_map.h"
#include "record/recorder.h"

namespace marquee::cli {

namespace {

struct RenderArgs {
    std::string show;
    std::uint64_t frames = 350;
    std::string capture;
    std::string pngDir;
    std::string wavPath;
    std::vector<double> keyAt;
    std::int64_t startTicks = -1;
    std::string textScreen;
    std::string gifPath;
    int scale = 2;
    bool aspect = true;
    std::string mp4Path;
    int mp4Scale = 5;
    std::optional<double> fps;
    std::optional<double> from;
    std::optional<double> to;
    bool allowOutside = false;
    bool force = false;
    std::vector<std::string> pass;  // --pass [N]
    std::string vttPath;
    bool captions = false;
    std::string mkvPath;
    std::string framemd5Path;
    // Whether the run's length was given, for the exports' default of one pass.
    const CLI::Option* passOption = nullptr;
    const CLI::Option* framesOption = nullptr;
    const CLI::Option* toOption = nullptr;
};

// An export without a length takes one pass of the script, but no more than this.
constexpr double kMaxDefaultExportSeconds = 600.0;

// The frames of `passes` passes of the script, or 0 with `error` set when it never ends one.
std::uint64_t framesOfPasses(const ShowImage& image, unsigned passes, std::uint64_t limit,
                             std::string& error) {
    const ScriptTimeline t = followScript(image, passes, limit + 1, false);
    const std::uint64_t frames = passFrames(t, passes);
    if (frames == 0 && t.end == PassEnd::never) {
        error =
            "the script never returns to its beginning: its scroll speed takes in no "
            "character after the first";
    }
    return frames;
}

int doRender(const RenderArgs& args) {
    std::string error;
    BuildResult built;
    auto image = loadShowOrManifest(args.show, error, outsideFiles(args.allowOutside), &built);
    if (!image) {
        std::fprintf(stderr, "marquee render: %s\n", error.c_str());
        return kExitFailed;
    }
    RenderOptions options;
    options.frames = args.frames;
    const bool exports = !args.gifPath.empty() || !args.mp4Path.empty() || !args.mkvPath.empty();
    if (args.passOption->count() > 0) {
        if (args.framesOption->count() > 0 || !args.keyAt.empty()) {
            return usageFailure("render",
                                "--pass says where the key comes; so do --frames and "
                                "--key-at: give one of them");
        }
        unsigned passes = 1;
        if (!args.pass.empty() && !args.pass.front().empty()) {
            try {
                std::size_t used = 0;
                const unsigned long n = std::stoul(args.pass.front(), &used);
                if (used != args.pass.front().size() || n < 1 || n > 100000) {
                    throw std::out_of_range("passes");
                }
                passes = static_cast<unsigned>(n);
            } catch (const std::exception&) {
                return usageFailure("render",
                                    "--pass takes a number of passes from 1 to 100000, "
                                    "not '" +
                                        args.pass.front() + "'");
            }
        }
        options.frames = framesOfPasses(*image, passes, 100'000'000, error);
        if (options.frames == 0) {
            std::fprintf(
                stderr, "marquee render: %s\n",
                error.empty() ? "the passes last more than 100000000 frames" : error.c_str());
            return kExitFailed;
        }
    } else if (exports && args.framesOption->count() == 0 && args.keyAt.empty() &&
               args.toOption->count() == 0) {
        // An export of the first ten seconds shows a fraction of most scripts: one whole pass.
        const auto cap = static_cast<std::uint64_t>(kMaxDefaultExportSeconds / passSeconds(1, 0));
        options.frames = framesOfPasses(*image, 1, cap, error);
        if (options.frames == 0) {
            options.frames = cap;
            std::fprintf(
                stderr,
                "marquee render: %s; the export stops after %.0f minutes (--frames or "
                "--to for another length)\n",
                error.empty() ? "one pass of the script lasts longer than that" : error.c_str(),
                kMaxDefaultExportSeconds / 60);
            error.clear();
        }
    }
    options.keyTimes = args.keyAt;
    if (!args.pngDir.empty()) {
        const auto earlier = captureFilesIn(args.pngDir);
        if (!earlier.empty() && !args.force) {
            std::fprintf(stderr,
                         "marquee render: %s already holds %zu capture%s (%s%s); nothing written "
                         "(--force writes over them)\n",
                         args.pngDir.c_str(), earlier.size(), earlier.size() == 1 ? "" : "s",
                         earlier.front().c_str(), earlier.size() > 1 ? ", ..." : "");
            return kExitFailed;
        }
        options.pngDir = args.pngDir;
        options.capture = args.capture == "frames" ? Capture::frames : Capture::refreshes;
    } else if (!args.capture.empty()) {
        return usageFailure("render", "--capture needs --png DIR to write to");
    }
    if (!args.wavPath.empty()) {
        options.wavPath = args.wavPath;
    }
    if (args.from && args.to && *args.to <= *args.from) {
        char message[120];
        std::snprintf(message, sizeof message, "--to (%g s) must come after --from (%g s)",
                      *args.to, *args.from);
        return usageFailure("render", message);
    }
    if (!args.gifPath.empty()) {
        options.gifPath = args.gifPath;
    }
    if (!args.mp4Path.empty()) {
        options.mp4Path = args.mp4Path;
    }
    if (!args.mkvPath.empty()) {
        options.mkvPath = args.mkvPath;
    }
    if (!args.framemd5Path.empty()) {
        if (args.mkvPath.empty()) {
            return usageFailure("render",
                                "--framemd5 holds the checksums of --mkv FILE's frames: "
                                "give --mkv too");
        }
        options.framemd5Path = args.framemd5Path;
    }
    options.about = describeShow(args.show, built, "render");
    options.gifScale = args.scale;
    options.mp4Scale = args.mp4Scale;
    options.aspect = args.aspect;
    options.mp4Fps = args.fps;
    options.fromSeconds = args.from;
    options.toSeconds = args.to;
    options.progress = isatty(STDERR_FILENO) == 1;
    installInterruptCleanup();
    options.machine.startTicks =
        args.startTicks >= 0 ? static_cast<std::uint32_t>(args.startTicks) : hostTimeOfDayTicks();
    if (!chooseTextScreen(args.textScreen, built, args.show, options.machine, error)) {
        std::fprintf(stderr, "marquee render: %s\n", error.c_str());
        return kExitFailed;
    }
    std::string vttPath = args.vttPath;
    if (args.captions) {
        // Beside the MP4, or beside the master when there is no MP4.
        const std::string& video = args.mp4Path.empty() ? args.mkvPath : args.mp4Path;
        if (video.empty() || writesToStandardOutput(video)) {
            return usageFailure("render",
                                "--captions writes beside --mp4 FILE or --mkv FILE; give --vtt "
                                "FILE for captions of their own");
        }
        vttPath = std::filesystem::path(video).replace_extension(".vtt").string();
    }
    std::vector<double> frameSeconds;
    if (!vttPath.empty()) {
        options.onFrame = [&frameSeconds](std::uint64_t, double seconds) {
            frameSeconds.push_back(seconds);
        };
    }
    const RenderResult r = renderShow(*image, options);
    if (!r.ok) {
        std::fprintf(stderr, "marquee render: %s\n", r.error.c_str());
        return kExitFailed;
    }
    if (!vttPath.empty()) {
        // Timed as the exports are: from the start of the exported stretch.
        // Followed past the last frame, so that a piece still coming in has all its text.
        const ScriptTimeline timeline =
            followScript(*image, ~0u, frameSeconds.size() + kMaxPassFrames);
        const double end =
            r.exportSeconds > 0 ? r.exportStartSeconds + r.exportSeconds : r.virtualSeconds;
        const std::string vtt =
            webVtt(captionsOf(timeline), frameSeconds, r.exportStartSeconds, end);
        if (!writeFileAtomically(vttPath, vtt.data(), vtt.size(), error)) {
            std::fprintf(stderr, "marquee render: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    // The summary stays out of an export written to standard output.
    std::FILE* report =
        writesToStandardOutput(args.gifPath) || writesToStandardOutput(args.mp4Path) ||
                writesToStandardOutput(args.mkvPath) || writesToStandardOutput(args.framemd5Path) ||
                writesToStandardOutput(args.wavPath) || writesToStandardOutput(vttPath)
            ? stderr
            : stdout;
    std::fprintf(report, "%llu show frames, %llu refreshes, %.3f s emulated, %.3f s wall\n",
                 static_cast<unsigned long long>(r.showFrames),
                 static_cast<unsigned long long>(r.refreshes), r.virtualSeconds, r.wallSeconds);
    if (options.gifPath || options.mp4Path || options.mkvPath || options.wavPath) {
        std::fprintf(report, "exported %llu refreshes: %.3f s from %.3f s\n",
                     static_cast<unsigned long long>(r.exportedRefreshes), r.exportSeconds,
                     r.exportStartSeconds);
    }
    return r.exitCode;
}

}  // namespace

void addRenderCommand(CLI::App& app) {
    auto args = std::make_shared<RenderArgs>();
    CLI::App* cmd =
        app.add_subcommand("render", "Run a show headless in virtual time and record it");
    cmd->add_option("show", args->show,
                    "Show file or manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    args->framesOption =
        cmd->add_option("--frames", args->frames,
                        "Show frames before a key is typed (default 350, ten emulated seconds; "
                        "with --gif, --mp4 or --mkv, one pass of the script, at most 10 minutes)")
            ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100'000'000}));
    args->passOption =
        cmd->add_option("--pass", args->pass,
                        "Type the key after N whole passes of the script (default 1): from the "
                        "first show frame until the script returns to its beginning N times")
            ->expected(0, 1)
            ->allow_extra_args(false)
            ->type_name("N");
    cmd->add_option("--capture", args->capture,
                    "What --png records: frames (the adapter after each show frame) or "
                    "refreshes (what the monitor shows, the default)")
        ->check(CLI::IsMember({"frames", "refreshes"}));
    cmd->add_option("--png", args->pngDir,
                    "Directory for PNG captures of the whole run, DOS prompt to end (--frames or "
                    "--key-at say how long it is; --from and --to leave the captures alone)")
        ->type_name("DIR");
    cmd->add_flag("--force", args->force,
                  "Write captures into a --png directory that already holds some, over those of "
                  "the same names");
    cmd->add_option(
           "--wav", args->wavPath,
           "WAV file of the speaker over the exported stretch (48 kHz, mono, 16-bit; - for "
           "standard output)")
        ->type_name("FILE");
    cmd->add_option(
           "--gif", args->gifPath,
           "Animated GIF of every second refresh over the exported stretch (- for standard "
           "output)")
        ->type_name("FILE");
    cmd->add_option("--scale", args->scale, "GIF enlargement in whole pixels (default 2)")
        ->check(CLI::Range(1, kMaxExportScale));
    cmd->add_flag("--aspect,!--no-aspect", args->aspect,
                  "Give the GIF and MP4 the monitor's 4:3 shape, 320N x 240N (default on)");
    cmd->add_option(
           "--mp4", args->mp4Path,
           "H.264 MP4 with the speaker's sound over the exported stretch (needs ffmpeg; - for "
           "standard output)")
        ->type_name("FILE");
    cmd->add_option("--mkv", args->mkvPath,
                    "Archival master over the exported stretch: every refresh at the monitor's "
                    "own size in lossless FFV1 with the sound in FLAC, in Matroska (needs "
                    "ffmpeg; one picture size, so the stretch keeps to one mode)")
        ->type_name("FILE");
    cmd->add_option("--framemd5", args->framemd5Path,
                    "The --mkv master's frame checksums in ffmpeg's framemd5 form, as "
                    "'ffmpeg -i MASTER -f framemd5 -' prints them (- for standard output)")
        ->type_name("FILE");
    cmd->add_option("--mp4-scale", args->mp4Scale,
                    "MP4 enlargement in whole pixels (default 5: 1600x1200)")
        ->check(CLI::Range(1, kMaxExportScale));
    cmd->add_option("--fps", args->fps,
                    "MP4 frame rate, each frame the nearest refresh (default: every refresh, "
                    "70.086 a second)")
        ->check(CLI::Range(1.0, 120.0));
    cmd->add_option("--from", args->from,
                    "Start of the exported stretch (--wav, --gif, --mp4, --mkv) in virtual seconds "
                    "(default: the first refresh in mode 13h; 0 includes the DOS prompt)")
        ->check(CLI::Range(0.0, 1e6));
    args->toOption =
        cmd->add_option(
               "--to", args->to,
               "End of the exported stretch (--wav, --gif, --mp4, --mkv) in virtual seconds "
               "(default: the end of the closing transition); a key then ends the "
               "show, unless --png captures the whole run")
            ->check(CLI::Range(0.0, 1e6));
    cmd->add_option("--key-at", args->keyAt,
                    "Type a key at this virtual time in seconds (repeatable); replaces --frames")
        ->check(CLI::Range(0.0, 1e6));
    cmd->add_option("--start-ticks", args->startTicks,
                    "BIOS tick count at start (default: the host's time of day)")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{0x1800AF}));
    cmd->add_option("--text-screen", args->textScreen,
                    "DOS screen the show starts from: 4000 bytes of character/attribute pairs "
                    "or an ANSI art file (default: a prompt of our own; - for standard input)")
        ->type_name("FILE");
    cmd->add_option("--vtt", args->vttPath,
                    "WebVTT captions of the script's text, each piece while it is in view, timed "
                    "as the exports are (- for standard output)")
        ->type_name("FILE");
    cmd->add_flag("--captions", args->captions,
                  "WebVTT captions beside the --mp4 FILE (else the --mkv FILE), with its name "
                  "and .vtt");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        // `render --pass show.toml`: the optional number was not given, the show was.
        if (!args->pass.empty() && args->show.empty() && !args->pass.front().empty() &&
            (args->pass.front()[0] < '0' || args->pass.front()[0] > '9')) {
            args->show = args->pass.front();
            args->pass.clear();
        }
        requireOneStandardStream({args->show, args->textScreen}, "input");
        requireOneStandardStream({args->wavPath, args->gifPath, args->mp4Path, args->mkvPath,
                                  args->framemd5Path, args->vttPath},
                                 "output");
        refuseBinaryToTerminal({args->wavPath, args->gifPath, args->mp4Path, args->mkvPath});
        requireDirectory("--png", args->pngDir);
        throw CLI::RuntimeError(doRender(*args));
    });
}

}  // namespace marquee::cli
