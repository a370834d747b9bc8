#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/author_io.h"
#include "cli/commands.h"
#include "cli/show_source.h"
#include "cli/text_screen_option.h"
#include "cli/web_page.h"
#include "files/atomic_file.h"

namespace marquee::cli {

namespace {

struct PackArgs {
    std::string show;
    std::string output;
    bool web = false;
    std::string textScreen;
};

int packWebPage(const PackArgs& args, const ShowImage& image) {
    const auto parts = builtWebPageParts();
    if (!parts) {
        std::fprintf(stderr,
                     "marquee pack: --web: this marquee was built without the web player "
                     "(Emscripten's emcc was not found when it was built); install the Debian "
                     "package emscripten and build marquee again\n");
        return 2;
    }
    std::string error;
    MachineSettings screen = defaultMachineSettings();
    if (!args.textScreen.empty() && !applyTextScreenOption(args.textScreen, screen, error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return 1;
    }
    const std::string page = makeWebPage(*parts, image, args.textScreen.empty() ? nullptr : &screen,
                                         webPageTitle(args.show));
    if (!writeFileAtomically(args.output, page.data(), page.size(), error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: plays its show in a web browser (%zu KB, one file)\n", args.output.c_str(),
                (page.size() + 1023) / 1024);
    return 0;
}

int doPack(const PackArgs& args) {
    std::string error;
    auto image = loadShowSource(args.show, error);
    if (!image) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return 1;
    }
    if (args.web) {
        return packWebPage(args, *image);
    }
    std::vector<std::uint8_t> program;
    if (!readWholeFile("/proc/self/exe", program, error)) {
        std::fprintf(stderr, "marquee pack: cannot read this program: %s\n", error.c_str());
        return 1;
    }
    // A packed program packs from its own code, not from the show it already carries.
    std::string ignored;
    if (packedShow(ignored) || !ignored.empty()) {
        const std::size_t trailer = packTrailer(*image).size();
        if (program.size() >= trailer) program.resize(program.size() - trailer);
    }
    const auto trailer = packTrailer(*image);
    program.insert(program.end(), trailer.begin(), trailer.end());
    if (!writeFileAtomically(args.output, program.data(), program.size(), error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return 1;
    }
    if (::chmod(args.output.c_str(), 0755) != 0) {
        std::fprintf(stderr, "marquee pack: %s: cannot make it executable\n", args.output.c_str());
        return 1;
    }
    std::printf("%s: runs its show when started without arguments\n", args.output.c_str());
    return 0;
}

}  // namespace

void addPackCommand(CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    CLI::App* cmd = app.add_subcommand(
        "pack", "Make a standalone program that runs a show when started without arguments, "
                "or with --web one HTML file that plays it in any web browser");
    cmd->add_option("show", args->show, "A show file or a manifest (default: the built-in show)");
    cmd->add_option("-o,--output", args->output, "The program (or with --web the page) to write")
        ->required();
    cmd->add_flag("--web", args->web,
                  "Write one self-contained HTML page (player, show and all) instead of a program");
    cmd->add_option("--text-screen", args->textScreen,
                    "With --web: the DOS screen the show starts from (4000-byte screen or ANSI "
                    "art file)");
    cmd->callback([args] {
        if (!args->textScreen.empty() && !args->web) {
            throw CLI::ValidationError("--text-screen", "is for pages: use it with --web");
        }
        throw CLI::RuntimeError(doPack(*args));
    });
}

}  // namespace marquee::cli
