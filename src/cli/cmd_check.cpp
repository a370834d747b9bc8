#include <cstdio>
#include <memory>

#include "author/check.h"
#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/diagnostics.h"
#include "cli/flash_report.h"
#include "cli/outside_files.h"
#include "cli/text_screen_option.h"
#include "files/show_file.h"
#include "files/standard_streams.h"

namespace marquee::cli {

namespace {

struct CheckArgs {
    std::string path;
    bool strict = false;
    bool allowOutside = false;
};

int doCheck(const CheckArgs& args) {
    const std::string& path = args.path;
    std::vector<Diagnostic> all;
    if (isManifestPath(path)) {
        // The build runs the same check; the show it gives is not kept.
        BuildResult built =
            buildManifestFile(path, BuildOptions{true, true}, {}, outsideFiles(args.allowOutside));
        all = std::move(built.diagnostics);
        if (built.image && !hasErrors(all)) {
            MachineSettings machine = defaultMachineSettings();
            if (built.textScreen) {
                applyTextScreen(*built.textScreen, machine);
            }
            auto flashes = flashDiagnostics(*built.image, inputName(path), &built, machine);
            all.insert(all.end(), flashes.begin(), flashes.end());
        }
    } else {
        std::string error;
        auto image = readShowImageFile(path, error);
        if (!image) {
            std::fprintf(stderr, "marquee check: %s\n", error.c_str());
            return kExitFailed;
        }
        all = checkShow(*image, inputName(path), nullptr);
        if (!hasErrors(all)) {
            auto flashes =
                flashDiagnostics(*image, inputName(path), nullptr, defaultMachineSettings());
            all.insert(all.end(), flashes.begin(), flashes.end());
        }
    }
    printDiagnostics(all);
    if (all.empty()) {
        std::printf("%s: no problems found\n", inputName(path).c_str());
        return kExitOk;
    }
    std::printf("%s: %s\n", inputName(path).c_str(), diagnosticCount(all).c_str());
    return failsCheck(all, args.strict) ? kExitFailed : kExitOk;
}

}  // namespace

void addCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Check a show or a manifest against every valid range, lint its script, warn of what "
        "will not show and of flashing beyond the photosensitivity thresholds (one pass of the "
        "show, headless); exit status 1 on errors, 0 with warnings alone");
    cmd->add_option("show", args->path,
                    "A show file or a manifest (SHOW.toml); - reads a show file from standard "
                    "input")
        ->required()
        ->type_name("SHOW");
    cmd->add_flag("--strict", args->strict, "Exit with status 1 on warnings too");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] { throw CLI::RuntimeError(doCheck(*args)); });
}

}  // namespace marquee::cli
