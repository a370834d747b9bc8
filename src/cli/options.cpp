/*
 * Handles command-line mistakes: one function prints a usage message to standard error and hands
 * back the exit code, and the others throw CLI::ValidationError when "-", the name for a standard
 * stream, cannot serve as the path given.
 */
#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"

namespace marquee::cli {

int usageFailure(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "marquee %s: %s\nRun 'marquee %s --help' for more information.\n",
                 command.c_str(), message.c_str(), command.c_str());
    return kExitUsage;
}

void requireOneStandardStream(const std::vector<std::string>& paths, const std::string& stream) {
    // A single "-" passes; a second would share one stream between two files.
    if (std::count(paths.begin(), paths.end(), "-") > 1) {
        // Any `stream` other than "input" gets the output wording.
        throw CLI::ValidationError(stream == "input"
                                       ? "standard input (-) can be read for one file only"
                                       : "standard output (-) can take one file only");
    }
}

void refuseBinaryToTerminal(const std::vector<std::string>& paths) {
    // The terminal test counts only when "-" is among the paths.
    if (std::count(paths.begin(), paths.end(), "-") > 0 && isatty(STDOUT_FILENO) == 1) {
        throw CLI::ValidationError(
            "standard output (-) is a terminal, which binary output "
            "would garble; redirect it to a file or a pipe");
    }
}

void requireDirectory(const std::string& option, const std::string& path) {
    if (path == "-") {
        throw CLI::ValidationError(option,
                                   "takes a directory; standard output (-) cannot hold "
                                   "several files");
    }
}

}  // namespace marquee::cli
