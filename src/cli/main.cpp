#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/version.h"
#include "live/about.h"

namespace {

// A usage error names the command it belongs to and where its help is; the status is the same
// for every kind of mistake, whatever CLI11 calls it.
int usageError(const CLI::App& app, const CLI::ParseError& e) {
    std::string command = "marquee";
    for (const CLI::App* sub : app.get_subcommands()) {
        command += " " + sub->get_name();
    }
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", command.c_str(),
                 e.what(), command.c_str());
    return marquee::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"marquee: runs, previews, builds and exports VGA advertisement shows", "marquee"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version",
                         std::string(marquee::kVersionText) + "\n" + marquee::kCopyrightNotice);
    marquee::cli::addRunCommand(app);
    marquee::cli::addRenderCommand(app);
    marquee::cli::addTuneCommand(app);
    marquee::cli::addNewCommand(app);
    marquee::cli::addBuildCommand(app);
    marquee::cli::addCheckCommand(app);
    marquee::cli::addInfoCommand(app);
    marquee::cli::addUnpackCommand(app);
    marquee::cli::addPackCommand(app);
    marquee::cli::addSheetCommand(app);
    marquee::cli::addCatalogCommand(app);
    marquee::cli::addHelpCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        // A command's own result, carried out of its callback.
        return e.get_exit_code();
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(app, e);
    }
    if (app.get_subcommands().empty()) {
        return marquee::cli::runBuiltinShow();
    }
    return marquee::cli::kExitOk;
}
