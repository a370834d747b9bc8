// The --allow-outside-files flag of every command that reads a manifest.
#pragma once

#include <CLI/CLI.hpp>

#include "files/named_file.h"

namespace marquee::cli {

void addOutsideFilesFlag(CLI::App& command, bool& allow);

inline OutsideFiles outsideFiles(bool allow) {
    return allow ? OutsideFiles::allow : OutsideFiles::refuse;
}

}  // namespace marquee::cli
