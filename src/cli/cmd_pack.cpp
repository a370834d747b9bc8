#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/author_io.h"
#include "cli/commands.h"
#include "cli/show_source.h"
#include "files/atomic_file.h"
#include "files/standard_streams.h"
#include "files/read_file.h"

namespace marquee::cli {

namespace {

// This program, read to be copied: far more than marquee is, even built for debugging.
constexpr std::size_t kMaxProgramBytes = std::size_t{256} << 20;

struct PackArgs {
    std::string show;
    std::string output;
};

int doPack(const PackArgs& args) {
    std::string error;
    auto image = loadShowOrManifest(args.show, error);
    if (!image) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::vector<std::uint8_t> program;
    if (readFile("/proc/self/exe", kMaxProgramBytes, program, error) != FileRead::ok) {
        std::fprintf(stderr, "marquee pack: cannot read this program: %s\n", error.c_str());
        return kExitFailed;
    }
    // A packed program packs from its own code, not from the show it already carries.
    std::string ignored;
    if (packedShow(ignored) || !ignored.empty()) {
        const std::size_t trailer = packTrailer(*image).size();
        if (program.size() >= trailer) program.resize(program.size() - trailer);
    }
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
        "pack", "Make a standalone program that runs a show when started without arguments");
    cmd->add_option("show", args->show,
                    "A show file or a manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    cmd->add_option("-o,--output", args->output, "The program to write (- for standard output)")
        ->required()
        ->type_name("FILE");
    cmd->callback([args] {
        refuseBinaryToTerminal({args->output});
        throw CLI::RuntimeError(doPack(*args));
    });
}

}  // namespace marquee::cli
