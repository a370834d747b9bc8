#include <cstdio>
#include <memory>

#include "author/check.h"
#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/diagnostics.h"
#include "cli/outside_files.h"
#include "files/show_file.h"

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
        all = buildManifestFile(path, BuildOptions{true, true}, {}, outsideFiles(args.allowOutside)).diagnostics;
    } else {
        std::string error;
        auto image = readShowImageFile(path, error);
        if (!image) {
            std::fprintf(stderr, "marquee check: %s\n", error.c_str());
            return 1;
        }
        all = checkShow(*image, path, nullptr);
    }
    printDiagnostics(all);
    if (all.empty()) {
        std::printf("%s: no problems found\n", path.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

void addCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Check a show or a manifest against every valid range, and lint its script; "
                 "exit status 0 when nothing is reported, 1 otherwise");
    cmd->add_option("show", args->path, "A show file or a manifest (SHOW.toml)")->required();
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] { throw CLI::RuntimeError(doCheck(*args)); });
}

}  // namespace marquee::cli
