/*
 * Turns a tune file into events, reports its length and optionally writes it as an event list, a
 * WAV or both. doTune reads the bytes, settles the format, imports the events and copies them into
 * a fresh ShowImage, because tuneTicks and renderTuneWav work on an image. The event list is
 * written from the imported events themselves. Input and format problems end the command before
 * anything is written.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "author/tune_import.h"
#include "cli/commands.h"
#include "files/atomic_file.h"
#include "files/read_file.h"
#include "files/standard_streams.h"
#include "record/tune_render.h"

namespace marquee::cli {

namespace {

// Far more than any tune needs; a bigger file is not a tune.
constexpr std::size_t kMaxTuneFileBytes = std::size_t{16} << 20;

struct TuneArgs {
    std::string file;
    std::string format;
    std::string wavPath;
    std::string eventsPath;
    // Zero means not given, here and for channel. The option ranges start at 1, so the command
    // line cannot produce it.
    unsigned track = 0;
    unsigned channel = 0;
    unsigned plays = 1;
};

int doTune(const TuneArgs& args) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    const std::string name = inputName(args.file);
    // The limit is 16 << 20 = 16,777,216 bytes. Every result but ok ends here with the message
    // left in error.
    if (readFile(args.file, kMaxTuneFileBytes, bytes, error, "a tune file") != FileRead::ok) {
        std::fprintf(stderr, "marquee tune: %s\n", error.c_str());
        return kExitFailed;
    }
    std::optional<TuneFormat> format;
    // An explicit --format skips detection altogether, so a misleading file name does no harm.
    if (args.format.empty()) {
        format = tuneFormatFor(args.file, bytes);
    } else {
        // IsMember has already limited the text to three words, so the last arm can only be
        // "events".
        format = args.format == "play"   ? TuneFormat::play
                 : args.format == "midi" ? TuneFormat::midi
                                         : TuneFormat::eventList;
    }
    // Must precede the general check below: standard input has no name to change, so the advice is
    // to add --format and the result is a usage failure.
    if (!format && isStandardStream(args.file)) {
        return usageFailure("tune", name +
                                        ": a tune on standard input needs --format play, midi "
                                        "or events (only MIDI is known by its first bytes)");
    }
    if (!format) {
        std::fprintf(stderr,
                     "marquee tune: %s: unknown kind of tune; name it .mml or .play (PLAY "
                     "text), .mid (MIDI) or .txt (event list), or give --format\n",
                     name.c_str());
        return kExitFailed;
    }
    // Both checks above have returned when format is empty, so it can be dereferenced from here
    // on. A nonzero track or channel is refused for other formats instead of being ignored.
    if ((args.track || args.channel) && *format != TuneFormat::midi) {
        return usageFailure("tune", "--track and --channel apply to MIDI files only");
    }
    const TuneImport tune = readTune(bytes, *format, MidiSelection{args.track, args.channel});
    // All warnings and all errors are printed before the return below, so one run shows the
    // complete list; warnings alone do not stop the command.
    for (const auto& w : tune.warnings) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(name, "warning", w).c_str());
    }
    for (const auto& e : tune.errors) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(name, "error", e).c_str());
    }
    if (!tune.errors.empty()) {
        return kExitFailed;
    }

    auto image = std::make_unique<ShowImage>();
    // Prepares the image before the event count and the events are set in it.
    initShowImage(*image);
    image->setTuneHeaderCount(static_cast<std::uint16_t>(tune.events.size()));
    for (std::size_t i = 0; i < tune.events.size(); ++i) {
        const EventListEntry& e = tune.events[i];
        // Events keep their order and are numbered from 0, so the last one is at the count minus
        // 1.
        setTuneEvent(*image, i, TuneEvent{e.octave, e.pitch, e.articulation, e.duration});
    }
    const std::uint64_t ticks = tuneTicks(*image);
    // With an output on standard output, the summary goes to the error stream.
    std::FILE* report =
        writesToStandardOutput(args.eventsPath) || writesToStandardOutput(args.wavPath) ? stderr
                                                                                        : stdout;
    // The length is for one pass: ticks divided by ticks per second, without regard to --plays.
    // The cast makes the argument match %llu.
    std::fprintf(report, "%zu events, %llu timer ticks (%.2f s) a pass\n", tune.events.size(),
                 static_cast<unsigned long long>(ticks),
                 static_cast<double>(ticks) / kTimerTicksPerSecond);

    // Written before the WAV, so an event list that succeeded remains even if rendering then
    // fails.
    if (!args.eventsPath.empty()) {
        const std::string text = formatEventList(tune.events);
        if (!writeFileAtomically(args.eventsPath, text.data(), text.size(), error)) {
            std::fprintf(stderr, "marquee tune: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    if (!args.wavPath.empty()) {
        const TuneRenderResult r = renderTuneWav(*image, args.plays, args.wavPath);
        if (!r.ok) {
            std::fprintf(stderr, "marquee tune: %s\n", r.error.c_str());
            return kExitFailed;
        }
        // r.seconds comes from the renderer, whereas the earlier summary gave the length of a
        // single pass.
        std::fprintf(report, "wrote %s: %.2f s\n", outputName(args.wavPath).c_str(), r.seconds);
    }
    return kExitOk;
}

}  // namespace

void addTuneCommand(CLI::App& app) {
    auto args = std::make_shared<TuneArgs>();
    CLI::App* cmd = app.add_subcommand(
        "tune",
        "Read a tune file (PLAY text, MIDI or event list) and play it alone on the "
        "emulated speaker");
    cmd->add_option("file", args->file,
                    "Tune file: .mml/.play, .mid or .txt (- for standard input)")
        ->required()
        ->type_name("FILE");
    cmd->add_option("--format", args->format,
                    "Kind of tune, whatever its name: play (PLAY text), midi or events (event "
                    "list); needed for PLAY text or an event list on standard input")
        ->check(CLI::IsMember({"play", "midi", "events"}));
    cmd->add_option("--wav", args->wavPath,
                    "WAV file of the speaker (48 kHz, mono, 16-bit; - for standard output)")
        ->type_name("FILE");
    cmd->add_option("--events", args->eventsPath,
                    "Write the tune as an event list text (- for standard output)")
        ->type_name("FILE");
    cmd->add_option("--track", args->track,
                    "MIDI track to take, from 1 (default: the first "
                    "with notes)")
        ->check(CLI::Range(1u, 65535u));
    cmd->add_option("--channel", args->channel,
                    "MIDI channel to take, 1-16 (default: the first that plays in the track)")
        ->check(CLI::Range(1u, 16u));
    cmd->add_option("--plays", args->plays, "Passes through the tune in the WAV (default 1)")
        ->check(CLI::Range(1u, 100u));
    cmd->callback([args] {
        // `--events - --wav -` would mix text and sound in one stream.
        requireOneStandardStream({args->eventsPath, args->wavPath}, "output");
        // The event list is not checked because it is text and can be read on a terminal.
        refuseBinaryToTerminal({args->wavPath});
        throw CLI::RuntimeError(doTune(*args));
    });
}

}  // namespace marquee::cli
