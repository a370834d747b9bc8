#include <cstdio>
#include <filesystem>
#include <memory>

#include "author/manifest.h"
#include "cli/commands.h"
#include "files/atomic_file.h"
#include "cli/show_source.h"

namespace marquee::cli {

namespace {

struct UnpackArgs {
    std::string show;
    std::string dir;
};

int doUnpack(const UnpackArgs& args) {
    std::string error;
    auto image = loadShowOrManifest(args.show, error);
    if (!image) {
        std::fprintf(stderr, "marquee unpack: %s\n", error.c_str());
        return kExitFailed;
    }
    const auto files = unpackShow(*image);
    std::error_code ec;
    std::filesystem::create_directories(args.dir, ec);
    if (ec) {
        std::fprintf(stderr, "marquee unpack: %s: cannot create: %s\n", args.dir.c_str(), ec.message().c_str());
        return kExitFailed;
    }
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path p = std::filesystem::path(args.dir) / name;
        if (!writeFileAtomically(p, bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "marquee unpack: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    std::printf("%s: %zu files\n", args.dir.c_str(), files.size());
    return kExitOk;
}

}  // namespace

void addUnpackCommand(CLI::App& app) {
    auto args = std::make_shared<UnpackArgs>();
    CLI::App* cmd = app.add_subcommand(
        "unpack", "Write a show as a manifest and ordinary files (indexed PNG, PSF2 fonts, UTF-8 "
                  "script, event list) that build back into the same image");
    cmd->add_option("show", args->show,
                    "A show file or a manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    cmd->add_option("-o,--output", args->dir, "Directory to write into")
        ->required()
        ->type_name("DIR");
    cmd->callback([args] {
        requireDirectory("-o", args->dir);
        throw CLI::RuntimeError(doUnpack(*args));
    });
}

}  // namespace marquee::cli
