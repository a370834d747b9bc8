#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/author_io.h"
#include "cli/commands.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "cli/text_screen_option.h"
#include "cli/web_page.h"
#include "files/atomic_file.h"
#include "files/pack_trailer.h"
#include "files/standard_streams.h"
#include "files/read_file.h"

namespace marquee::cli {

namespace {

// This program, read to be copied: far more than marquee is, even built for debugging.
constexpr std::size_t kMaxProgramBytes = std::size_t{256} << 20;

struct PackArgs {
    std::string show;
    std::string output;
    bool web = false;
    std::string textScreen;
    bool allowOutside = false;
};

int packWebPage(const PackArgs& args, const ShowImage& image) {
    const auto parts = builtWebPageParts();
    if (!parts) {
        std::fprintf(stderr,
                     "marquee pack: --web: this marquee was built without the web player "
                     "(Emscripten's emcc was not found when it was built); install the Debian "
                     "package emscripten and build marquee again\n");
        return kExitFailed;
    }
    std::string error;
    MachineSettings screen = defaultMachineSettings();
    if (!args.textScreen.empty() && !applyTextScreenOption(args.textScreen, screen, error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    const std::string page = makeWebPage(*parts, image, args.textScreen.empty() ? nullptr : &screen,
                                         webPageTitle(args.show));
    if (!writeFileAtomically(args.output, page.data(), page.size(), error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::fprintf(writesToStandardOutput(args.output) ? stderr : stdout,
                 "%s: plays its show in a web browser (%zu KB, one file)\n",
                 outputName(args.output).c_str(), (page.size() + 1023) / 1024);
    return kExitOk;
}

int doPack(const PackArgs& args) {
    std::string error;
    auto image = loadShowOrManifest(args.show, error, outsideFiles(args.allowOutside));
    if (!image) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    if (args.web) {
        return packWebPage(args, *image);
    }
    std::vector<std::uint8_t> program;
    if (readFile("/proc/self/exe", kMaxProgramBytes, program, error) != FileRead::ok) {
        std::fprintf(stderr, "marquee pack: cannot read this program: %s\n", error.c_str());
        return kExitFailed;
    }
    // A packed program packs from its own code, not from the show it already carries.
    const PackedShow carried = findPackedShow(program, program.size());
    program.resize(static_cast<std::size_t>(std::min<std::uint64_t>(carried.codeBytes, program.size())));
    const auto trailer = packTrailer(*image);
    program.insert(program.end(), trailer.begin(), trailer.end());
    // Executable before it appears; a device or standard output is never given a mode.
    if (!writeFileAtomically(args.output, program.data(), program.size(), error, true)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::fprintf(writesToStandardOutput(args.output) ? stderr : stdout,
                 "%s: runs its show when started without arguments\n",
                 outputName(args.output).c_str());
    return kExitOk;
}

}  // namespace

void addPackCommand(CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    CLI::App* cmd = app.add_subcommand(
        "pack", "Make a standalone program that runs a show when started without arguments, "
                "or with --web one HTML file that plays it in any web browser");
    cmd->add_option("show", args->show,
                    "A show file or a manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    cmd->add_option("-o,--output", args->output,
                    "The program (or with --web the page) to write (- for standard output)")
        ->required()
        ->type_name("FILE");
    cmd->add_flag("--web", args->web,
                  "Write one self-contained HTML page (player, show and all) instead of a program");
    cmd->add_option("--text-screen", args->textScreen,
                    "With --web: the DOS screen the show starts from (4000-byte screen or ANSI "
                    "art file)")
        ->type_name("FILE");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        if (!args->textScreen.empty() && !args->web) {
            throw CLI::ValidationError("--text-screen", "is for pages: use it with --web");
        }
        if (!args->web) {
            refuseBinaryToTerminal({args->output});
        }
        throw CLI::RuntimeError(doPack(*args));
    });
}

}  // namespace marquee::cli
