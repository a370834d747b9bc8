#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/author_io.h"
#include "cli/commands.h"
#include "cli/show_source.h"
#include "files/atomic_file.h"
#include "files/standard_streams.h"

namespace marquee::cli {

namespace {

struct PackArgs {
    std::string show;
    std::string output;
};

int doPack(const PackArgs& args) {
    std::string error;
    auto image = loadShowSource(args.show, error);
    if (!image) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::vector<std::uint8_t> program;
    if (!readWholeFile("/proc/self/exe", program, error)) {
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
