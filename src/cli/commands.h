// The subcommands of marquee. Each adds itself to the application; main wires them up.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exit_status.h"

namespace marquee::cli {

void addRunCommand(CLI::App& app);
void addRenderCommand(CLI::App& app);
void addTuneCommand(CLI::App& app);
void addBuildCommand(CLI::App& app);
void addCheckCommand(CLI::App& app);
void addInfoCommand(CLI::App& app);
void addUnpackCommand(CLI::App& app);
void addPackCommand(CLI::App& app);
void addSheetCommand(CLI::App& app);
void addCatalogCommand(CLI::App& app);
void addHelpCommand(CLI::App& app);
void addNewCommand(CLI::App& app);

// Runs the built-in show, as `marquee` alone does.
int runBuiltinShow();

// A usage error found by a command itself: the message, and where the command's help is.
int usageFailure(const std::string& command, const std::string& message);

// A usage error unless at most one of `paths` is "-": standard input can be read once, and
// standard output holds one file. `stream` is "input" or "output", for the message.
void requireOneStandardStream(const std::vector<std::string>& paths, const std::string& stream);

// A usage error when one of `paths` is "-" and standard output is a terminal: binary bytes
// (a show, a program, a picture, a sound) would only garble it, as gzip and curl refuse too.
void refuseBinaryToTerminal(const std::vector<std::string>& paths);

// A usage error when `path` is "-" for an option that names a directory.
void requireDirectory(const std::string& option, const std::string& path);

}  // namespace marquee::cli
