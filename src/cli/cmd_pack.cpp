#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/author_io.h"
#include "cli/commands.h"
#include "cli/show_source.h"
#include "files/atomic_file.h"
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
        return 1;
    }
    std::vector<std::uint8_t> program;
    if (readFile("/proc/self/exe", kMaxProgramBytes, program, error) != FileRead::ok) {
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
        "pack", "Make a standalone program that runs a show when started without arguments");
    cmd->add_option("show", args->show, "A show file or a manifest (default: the built-in show)");
    cmd->add_option("-o,--output", args->output, "The program to write")->required();
    cmd->callback([args] { throw CLI::RuntimeError(doPack(*args)); });
}

}  // namespace marquee::cli
