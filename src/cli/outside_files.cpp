/*
 * Binds the flag to the caller's `allow`, which CLI11 writes during parsing, so that variable must
 * outlive the parse.
 */
#include "cli/outside_files.h"

namespace marquee::cli {

void addOutsideFilesFlag(CLI::App& command, bool& allow) {
    command.add_flag(
        "--allow-outside-files", allow,
        "Let a manifest name files outside its own folder (absolute paths, \"..\", links "
        "leading out); by default they are refused, so that building a show someone "
        "else wrote cannot copy your files into it");
}

}  // namespace marquee::cli
