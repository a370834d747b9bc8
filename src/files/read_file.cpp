/*
 * Reads a whole input into memory under a byte limit and words the errors for it. readFile settles
 * the name and source first, then reads in blocks until the end, an error or one byte too many,
 * and only then decides the result. The error text gives the limit through describeSize.
 */
#include "files/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "files/standard_streams.h"

namespace marquee {

// Only whole multiples are shortened: 16777216 gives "16 MiB", while 1572864 stays "1572864
// bytes".
std::string describeSize(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileRead readFile(const std::filesystem::path& path, std::size_t limit,
                  std::vector<std::uint8_t>& bytes, std::string& error, std::string_view what) {
    const std::string notWhat = what.empty() ? std::string() : ", not " + std::string(what);
    const bool standardInput = isStandardStream(path);
    const std::string name = inputName(path);
    std::error_code ec;
    // Opening a directory can succeed and fail only at the first read, so it is caught here. A
    // missing path gives false and gets its message from fopen's errno.
    if (!standardInput && std::filesystem::is_directory(path, ec)) {
        error = name + ": is a directory" + notWhat;
        return FileRead::failed;
    }
    std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        error = name + ": cannot read: " + std::strerror(errno);
        return FileRead::failed;
    }
    bytes.clear();
    // One byte past the limit tells a file that is too large from one that just fits.
    std::uint8_t buffer[65536];
    // With a limit of 100 the first request is 101 bytes; getting all 101 ends the loop as too
    // large.
    while (bytes.size() <= limit) {
        const std::size_t n =
            std::fread(buffer, 1, std::min(sizeof buffer, limit + 1 - bytes.size()), f);
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    const bool bad = std::ferror(f) != 0;
    if (!standardInput) {
        std::fclose(f);
    }
    if (bad) {
        error = name + ": cannot read: read error";
        return FileRead::failed;
    }
    if (bytes.size() > limit) {
        bytes.clear();
        error = name + ": larger than " + describeSize(limit) +
                (what.empty() ? "" : ": too large for " + std::string(what));
        return FileRead::tooLarge;
    }
    return FileRead::ok;
}

}  // namespace marquee
