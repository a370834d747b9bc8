#include <cstdio>
#include <memory>
#include <vector>

#include "author/tune_import.h"
#include "cli/commands.h"
#include "files/atomic_file.h"
#include "files/read_file.h"
#include "record/tune_render.h"

namespace marquee::cli {

namespace {

// Far more than any tune needs; a bigger file is not a tune.
constexpr std::size_t kMaxTuneFileBytes = std::size_t{16} << 20;

struct TuneArgs {
    std::string file;
    std::string wavPath;
    std::string eventsPath;
    unsigned track = 0;
    unsigned channel = 0;
    unsigned plays = 1;
};

int doTune(const TuneArgs& args) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (readFile(args.file, kMaxTuneFileBytes, bytes, error, "a tune file") != FileRead::ok) {
        std::fprintf(stderr, "marquee tune: %s\n", error.c_str());
        return 1;
    }
    const auto format = tuneFormatFor(args.file, bytes);
    if (!format) {
        std::fprintf(stderr,
                     "marquee tune: %s: unknown kind of tune; name it .mml or .play (PLAY "
                     "text), .mid (MIDI) or .txt (event list)\n",
                     args.file.c_str());
        return 1;
    }
    if ((args.track || args.channel) && *format != TuneFormat::midi) {
        std::fprintf(stderr, "marquee tune: --track and --channel apply to MIDI files only\n");
        return 2;
    }
    const TuneImport tune = readTune(bytes, *format, MidiSelection{args.track, args.channel});
    for (const auto& w : tune.warnings) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(args.file, "warning", w).c_str());
    }
    for (const auto& e : tune.errors) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(args.file, "error", e).c_str());
    }
    if (!tune.errors.empty()) {
        return 1;
    }

    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    image->setTuneHeaderCount(static_cast<std::uint16_t>(tune.events.size()));
    for (std::size_t i = 0; i < tune.events.size(); ++i) {
        const EventListEntry& e = tune.events[i];
        setTuneEvent(*image, i, TuneEvent{e.octave, e.pitch, e.articulation, e.duration});
    }
    const std::uint64_t ticks = tuneTicks(*image);
    // With the event list on standard output, the summary goes to the error stream.
    std::FILE* report = args.eventsPath == "-" ? stderr : stdout;
    std::fprintf(report, "%zu events, %llu timer ticks (%.2f s) a pass\n", tune.events.size(),
                static_cast<unsigned long long>(ticks),
                static_cast<double>(ticks) / kTimerTicksPerSecond);

    if (!args.eventsPath.empty()) {
        const std::string text = formatEventList(tune.events);
        if (args.eventsPath == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else if (!writeFileAtomically(args.eventsPath, text.data(), text.size(), error)) {
            std::fprintf(stderr, "marquee tune: %s\n", error.c_str());
            return 1;
        }
    }
    if (!args.wavPath.empty()) {
        const TuneRenderResult r = renderTuneWav(*image, args.plays, args.wavPath);
        if (!r.ok) {
            std::fprintf(stderr, "marquee tune: %s\n", r.error.c_str());
            return 1;
        }
        std::fprintf(report, "wrote %s: %.2f s\n", args.wavPath.c_str(), r.seconds);
    }
    return 0;
}

}  // namespace

void addTuneCommand(CLI::App& app) {
    auto args = std::make_shared<TuneArgs>();
    CLI::App* cmd = app.add_subcommand(
        "tune", "Read a tune file (PLAY text, MIDI or event list) and play it alone on the "
                "emulated speaker");
    cmd->add_option("file", args->file, "Tune file: .mml/.play, .mid or .txt")->required();
    cmd->add_option("--wav", args->wavPath, "WAV file of the speaker (48 kHz, mono, 16-bit)");
    cmd->add_option("--events", args->eventsPath, "Write the tune as an event list text (- for standard output)");
    cmd->add_option("--track", args->track, "MIDI track to take, from 1 (default: the first "
                                            "with notes)")
        ->check(CLI::Range(1u, 65535u));
    cmd->add_option("--channel", args->channel,
                    "MIDI channel to take, 1-16 (default: the first that plays in the track)")
        ->check(CLI::Range(1u, 16u));
    cmd->add_option("--plays", args->plays, "Passes through the tune in the WAV (default 1)")
        ->check(CLI::Range(1u, 100u));
    cmd->callback([args] { throw CLI::RuntimeError(doTune(*args)); });
}

}  // namespace marquee::cli
