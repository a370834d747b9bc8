#include <cstdio>
#include <memory>

#include "author/check.h"
#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/diagnostics.h"
#include "files/show_file.h"

namespace marquee::cli {

namespace {

int doCheck(const std::string& path) {
    std::vector<Diagnostic> all;
    if (isManifestPath(path)) {
        // The build runs the same check; the show it gives is not kept.
        all = buildManifestFile(path, BuildOptions{true, true}).diagnostics;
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
    auto path = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Check a show or a manifest against every valid range, and lint its script; "
                 "exit status 0 when nothing is reported, 1 otherwise");
    cmd->add_option("show", *path, "A show file or a manifest (SHOW.toml)")->required();
    cmd->callback([path] { throw CLI::RuntimeError(doCheck(*path)); });
}

}  // namespace marquee::cli
