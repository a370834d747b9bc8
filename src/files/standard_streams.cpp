/*
 * Gives "-" its meaning as a standard stream, names it for messages, and detects output paths that
 * lead to standard output.
 */
#include "files/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

namespace marquee {

bool isStandardStream(const std::filesystem::path& path) { return path.native() == "-"; }

std::string inputName(const std::filesystem::path& path) {
    return isStandardStream(path) ? "<stdin>" : path.string();
}

std::string outputName(const std::filesystem::path& path) {
    return isStandardStream(path) ? "<stdout>" : path.string();
}

bool writesToStandardOutput(const std::filesystem::path& path) {
    if (isStandardStream(path)) {
        return true;
    }
    // Device and inode together identify a file, so with output redirected to out.png, the path
    // out.png matches too. A path that does not exist yet gives false.
    struct stat target {};
    struct stat out {};
    return !path.empty() && ::stat(path.c_str(), &target) == 0 &&
           ::fstat(STDOUT_FILENO, &out) == 0 && target.st_dev == out.st_dev &&
           target.st_ino == out.st_ino;
}

}  // namespace marquee
