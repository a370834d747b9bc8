#include <cstdio>

#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"marquee: runs, previews, builds and exports VGA advertisement shows",
                 "marquee"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "marquee 0.1");
    marquee::cli::addRunCommand(app);
    marquee::cli::addRenderCommand(app);
    marquee::cli::addTuneCommand(app);
    marquee::cli::addNewCommand(app);
    marquee::cli::addBuildCommand(app);
    marquee::cli::addCheckCommand(app);
    marquee::cli::addUnpackCommand(app);
    marquee::cli::addPackCommand(app);
    marquee::cli::addHelpCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (app.get_subcommands().empty()) {
        return marquee::cli::runBuiltinShow();
    }
    return 0;
}
