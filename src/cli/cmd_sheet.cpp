#include <cstdio>
#include <filesystem>
#include <memory>

#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/diagnostics.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "files/png_writer.h"
#include "files/standard_streams.h"
#include "record/sheet.h"

namespace marquee::cli {

namespace {

struct SheetArgs {
    std::string show;
    std::string output;
    std::uint64_t frames = 350;
    int strip = 12;
    bool allowOutside = false;
};

int doSheet(const SheetArgs& args) {
    std::unique_ptr<ShowImage> image;
    ScriptSource script;
    std::vector<std::pair<std::string, std::string>> about;
    if (isManifestPath(args.show)) {
        // Built here rather than loaded, so the labels can say where in the script file.
        BuildResult built = buildManifestFile(args.show, {}, {}, outsideFiles(args.allowOutside));
        printDiagnostics(built.diagnostics);
        if (!built.image) {
            std::fprintf(stderr, "marquee sheet: %s: the show does not build; no sheet written\n",
                         args.show.c_str());
            return kExitFailed;
        }
        image = std::move(built.image);
        script = scriptSourceOf(built);
        about = describeShow(args.show, built, "sheet");
    } else {
        std::string error;
        image = loadShowOrManifest(args.show, error, outsideFiles(args.allowOutside));
        if (!image) {
            std::fprintf(stderr, "marquee sheet: %s\n", error.c_str());
            return kExitFailed;
        }
        about = describeShow(args.show, BuildResult{}, "sheet");
    }
    SheetOptions options;
    options.title = args.show.empty() ? std::string("the built-in show")
                    : isStandardStream(args.show)
                        ? inputName(args.show)
                        : std::filesystem::path(args.show).filename().string();
    options.script = &script;
    options.frames = args.frames;
    options.stripFrames = args.strip;
    const Sheet sheet = makeSheet(*image, options);
    if (!sheet.ok) {
        std::fprintf(stderr, "marquee sheet: %s\n", sheet.error.c_str());
        return kExitFailed;
    }
    std::string error;
    if (!writeRgbPng(args.output, sheet.canvas.width(), sheet.canvas.height(), sheet.canvas.rgb(),
                     error, pngTextChunks(about))) {
        std::fprintf(stderr, "marquee sheet: %s\n", error.c_str());
        return kExitFailed;
    }
    // The summary stays out of a sheet written to standard output.
    std::fprintf(writesToStandardOutput(args.output) ? stderr : stdout, "%s: %d x %d\n",
                 outputName(args.output).c_str(), sheet.canvas.width(), sheet.canvas.height());
    return kExitOk;
}

}  // namespace

void addSheetCommand(CLI::App& app) {
    auto args = std::make_shared<SheetArgs>();
    CLI::App* cmd = app.add_subcommand(
        "sheet",
        "Draw one PNG of a show: the picture, the palette with its cycling ranges, the "
        "font slots, the text's colour maps, the tune as a piano roll and frames from "
        "across its run");
    cmd->add_option("show", args->show,
                    "Show file or manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    cmd->add_option("-o,--output", args->output, "PNG file to write (- for standard output)")
        ->required()
        ->type_name("FILE");
    // Both bounds are spelled as std::uint64_t because CLI::Range takes one type for the pair,
    // here that of the field.
    cmd->add_option("--frames", args->frames,
                    "The run the frames come from: the key comes at the N-th keyboard query of "
                    "the frame loop, as for render (default 350)")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1'000'000}));
    cmd->add_option("--strip", args->strip, "How many frames the strip shows (0-48, default 12)")
        ->check(CLI::Range(0, 48));
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        // Comes before doSheet so that a refused output costs no build or drawing.
        refuseBinaryToTerminal({args->output});
        // Carries the status to main, which handles RuntimeError apart from usage errors; success
        // travels the same way as 0.
        throw CLI::RuntimeError(doSheet(*args));
    });
}

}  // namespace marquee::cli
