#include <cstdio>
#include <memory>

#include "author/check.h"
#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/diagnostics.h"
#include "cli/outside_files.h"
#include "files/show_file.h"
#include "files/standard_streams.h"

namespace marquee::cli {

namespace {

struct CheckArgs {
    std::string path;
    bool allowOutside = false;
};

int doCheck(const CheckArgs& args) {
    const std::string& path = args.path;
    std::vector<Diagnostic> all;
    if (isManifestPath(path)) {
        // The build runs the same check; the show it gives is not kept.
        all = buildManifestFile(path, BuildOptions{true, true}, {}, outsideFiles(args.allowOutside))
                  .diagnostics;
    } else {
        std::string error;
        auto image = readShowImageFile(path, error);
        if (!image) {
            std::fprintf(stderr, "marquee check: %s\n", error.c_str());
            return kExitFailed;
        }
        all = checkShow(*image, inputName(path), nullptr);
    }
    printDiagnostics(all);
    if (all.empty()) {
        std::printf("%s: no problems found\n", inputName(path).c_str());
        return kExitOk;
    }
    return kExitFailed;
}

}  // namespace

void addCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Check a show or a manifest against every valid range, and lint its script; "
                 "exit status 0 when nothing is reported, 1 otherwise");
    cmd->add_option("show", args->path,
                    "A show file or a manifest (SHOW.toml); - reads a show file from standard "
                    "input")
        ->required()
        ->type_name("SHOW");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] { throw CLI::RuntimeError(doCheck(*args)); });
}

}  // namespace marquee::cli
