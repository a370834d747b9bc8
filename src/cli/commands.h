// The subcommands of marquee. Each adds itself to the application; main wires them up.
#pragma once

#include <CLI/CLI.hpp>

namespace marquee::cli {

void addRunCommand(CLI::App& app);
void addRenderCommand(CLI::App& app);
void addTuneCommand(CLI::App& app);
void addBuildCommand(CLI::App& app);
void addCheckCommand(CLI::App& app);
void addUnpackCommand(CLI::App& app);
void addPackCommand(CLI::App& app);
void addHelpCommand(CLI::App& app);
void addNewCommand(CLI::App& app);

// Runs the built-in show, as `marquee` alone does.
int runBuiltinShow();

}  // namespace marquee::cli
