#include <cstdio>
#include <filesystem>
#include <memory>

#include "author/manifest.h"
#include "cli/commands.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "files/atomic_file.h"

namespace marquee::cli {

namespace {

struct UnpackArgs {
    std::string show;
    std::string dir;
    bool allowOutside = false;
    bool force = false;
};

int doUnpack(const UnpackArgs& args) {
    std::string error;
    BuildResult built;
    auto image = loadShowOrManifest(args.show, error, outsideFiles(args.allowOutside), &built);
    if (!image) {
        std::fprintf(stderr, "marquee unpack: %s\n", error.c_str());
        return kExitFailed;
    }
    // The manifest's DOS screen goes with the show.
    const auto files = unpackShow(*image, built.textScreenBytes);
    // An author's own files in the folder are not replaced by accident.
    std::string existing;
    std::vector<NamedBytes> outputs;
    for (const auto& [name, bytes] : files) {
        std::error_code ec;
        if (std::filesystem::symlink_status(std::filesystem::path(args.dir) / name, ec).type() !=
            std::filesystem::file_type::not_found) {
            existing += (existing.empty() ? "" : ", ") + name;
        }
        outputs.push_back({name, bytes});
    }
    if (!existing.empty() && !args.force) {
        std::fprintf(
            stderr,
            "marquee unpack: %s already holds %s; nothing written (--force replaces them)\n",
            args.dir.c_str(), existing.c_str());
        return kExitFailed;
    }
    if (!writeFilesAtomically(args.dir, outputs, error)) {
        std::fprintf(stderr, "marquee unpack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::printf("%s: %zu files\n", args.dir.c_str(), files.size());
    return kExitOk;
}

}  // namespace

void addUnpackCommand(CLI::App& app) {
    auto args = std::make_shared<UnpackArgs>();
    CLI::App* cmd = app.add_subcommand(
        "unpack",
        "Write a show as a manifest and ordinary files (indexed PNG, PSF2 fonts, UTF-8 "
        "script, event list) that build back into the same image");
    cmd->add_option("show", args->show,
                    "A show file or a manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    cmd->add_option("-o,--output", args->dir, "Directory to write into")
        ->required()
        ->type_name("DIR");
    cmd->add_flag("--force", args->force,
                  "Replace files of the same names already in the directory (an earlier unpack, or "
                  "an author's own)");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        // Here "-" cannot mean standard output, since several files are written.
        requireDirectory("-o", args->dir);
        throw CLI::RuntimeError(doUnpack(*args));
    });
}

}  // namespace marquee::cli
