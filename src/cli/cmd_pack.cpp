#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/author_io.h"
#include "cli/commands.h"
#include "cli/show_source.h"
#include "files/atomic_file.h"
#include "files/pack_trailer.h"
#include "files/show_file.h"

namespace marquee::cli {

namespace {

struct PackArgs {
    std::string show;
    std::string output;
    bool allowOutside = false;
};

int doPack(const PackArgs& args) {
    std::string error;
    auto image = loadShowSource(args.show, error, outsideFiles(args.allowOutside));
    if (!image) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return 1;
    }
    // The program is no author's file: a sanitizer build of it is larger than their limit.
    constexpr std::size_t kProgramLimit = std::size_t{1} << 30;
    std::vector<std::uint8_t> program;
    if (!readFilePrefix("/proc/self/exe", kProgramLimit, program, error)) {
        std::fprintf(stderr, "marquee pack: cannot read this program: %s\n", error.c_str());
        return 1;
    }
    // A packed program packs from its own code, not from the show it already carries.
    const PackedShow carried = findPackedShow(program, program.size());
    program.resize(static_cast<std::size_t>(std::min<std::uint64_t>(carried.codeBytes, program.size())));
    const auto trailer = packTrailer(*image);
    program.insert(program.end(), trailer.begin(), trailer.end());
    if (!writeFileAtomically(args.output, program.data(), program.size(), error, FileKind::program)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: runs its show when started without arguments\n", args.output.c_str());
    return 0;
}

}  // namespace

void addPackCommand(CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    CLI::App* cmd = app.add_subcommand(
        "pack", "Make a standalone program that runs a show when started without arguments");
    cmd->add_option("show", args->show, "A show file or a manifest (default: the built-in show)");
    cmd->add_option("-o,--output", args->output, "The program to write")->required();
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] { throw CLI::RuntimeError(doPack(*args)); });
}

}  // namespace marquee::cli
