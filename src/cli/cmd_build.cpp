#include <cstdio>
#include <filesystem>
#include <memory>

#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/diagnostics.h"
#include "cli/flash_report.h"
#include "cli/outside_files.h"
#include "cli/text_screen_option.h"
#include "files/atomic_file.h"
#include "files/standard_streams.h"

namespace marquee::cli {

namespace {

// An empty output means that none was named; doBuild() then derives one from the manifest's name.
struct BuildArgs {
    std::string manifest;
    std::string output;
    bool allowInvalid = false;
    bool allowOutside = false;
};

int doBuild(const BuildArgs& args) {
    const BuildOptions options{true, args.allowInvalid};
    BuildResult r = buildManifestFile(args.manifest, options, {}, outsideFiles(args.allowOutside));
    if (r.image && !hasErrors(r.diagnostics)) {
        // The flash check warns here as in `check`; it never stops a build.
        MachineSettings machine = defaultMachineSettings();
        if (r.textScreen) {
            applyTextScreen(*r.textScreen, machine);
        }
        auto flashes = flashDiagnostics(*r.image, inputName(args.manifest), &r, machine);
        r.diagnostics.insert(r.diagnostics.end(), flashes.begin(), flashes.end());
    }
    printDiagnostics(r.diagnostics);
    const std::string count = diagnosticCount(r.diagnostics);
    if (!r.image) {
        std::fprintf(stderr, "marquee build: %s: %s; no show written\n",
                     inputName(args.manifest).c_str(), count.c_str());
        return kExitFailed;
    }
    std::filesystem::path out = args.output;
    if (out.empty()) {
        out = args.manifest;
        out.replace_extension(".show");
    }
    std::string error;
    if (!writeFileAtomically(out, r.image->bytes(), kShowImageBytes, error)) {
        std::fprintf(stderr, "marquee build: %s\n", error.c_str());
        return kExitFailed;
    }
    // The summary stays out of a show written to standard output.
    std::fprintf(writesToStandardOutput(out) ? stderr : stdout, "%s: %zu bytes%s\n",
                 outputName(out).c_str(), kShowImageBytes,
                 count.empty() ? "" : (", " + count).c_str());
    return kExitOk;
}

}  // namespace

void addBuildCommand(CLI::App& app) {
    auto args = std::make_shared<BuildArgs>();
    CLI::App* cmd = app.add_subcommand(
        "build",
        "Build a show image from a manifest and its files; what `check` finds (flashing "
        "too, as warnings) is printed");
    cmd->add_option("manifest", args->manifest,
                    "The show's manifest (SHOW.toml; - for standard input, its files then named "
                    "from the current directory)")
        ->required()
        ->type_name("SHOW.toml");
    cmd->add_option("-o,--output", args->output,
                    "Show file to write (default: the manifest's name with .show; - for standard "
                    "output)")
        ->type_name("FILE");
    cmd->add_flag(
        "--allow-invalid", args->allowInvalid,
        "Write the show even when `check` finds errors in it (values outside their valid "
        "ranges, a script the show reads otherwise than it looks); they are printed all the "
        "same, and the show may misbehave");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        if (args->manifest == "-" && args->output.empty()) {
            throw CLI::ValidationError("-o", "is needed with a manifest on standard input");
        }
        refuseBinaryToTerminal({args->output});
        throw CLI::RuntimeError(doBuild(*args));
    });
}

}  // namespace marquee::cli
