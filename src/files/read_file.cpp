#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

std::string tooLargeMessage(const std::string& name, std::size_t limit, std::string_view what) {
    return name + ": larger than " + describeSize(limit) +
           (what.empty() ? "" : ": too large for " + std::string(what));
}

// A regular file only, opened without waiting for anything: see FileKinds::ordinary.
FileRead readOrdinaryFile(const std::filesystem::path& path, std::size_t limit,
                          std::vector<std::uint8_t>& bytes, std::string& error,
                          std::string_view what, const std::string& notWhat) {
    const std::string name = inputName(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = name + ": cannot read: " + std::strerror(errno);
        return FileRead::failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = name + ": cannot read: " + std::strerror(errno);
        return FileRead::failed;
    }
    if (S_ISDIR(st.st_mode)) {
        error = name + ": is a directory" + notWhat;
        return FileRead::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = name +
                ": not a regular file (a pipe, a device or a socket); only ordinary files are read";
        return FileRead::failed;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        error = tooLargeMessage(name, limit, what);
        return FileRead::tooLarge;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // One byte past the limit tells a file still growing past it from one that just fits.
    std::uint8_t buffer[65536];
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = name + ": cannot read: " + std::strerror(errno);
            bytes.clear();
            return FileRead::failed;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.size() > limit) {
        bytes.clear();
        error = tooLargeMessage(name, limit, what);
        return FileRead::tooLarge;
    }
    return FileRead::ok;
}

}  // namespace

FileRead readFile(const std::filesystem::path& path, std::size_t limit,
                  std::vector<std::uint8_t>& bytes, std::string& error, std::string_view what,
                  FileKinds kinds) {
    const std::string notWhat = what.empty() ? std::string() : ", not " + std::string(what);
    const bool standardInput = isStandardStream(path);
    const std::string name = inputName(path);
    bytes.clear();
    if (!standardInput && kinds == FileKinds::ordinary) {
        return readOrdinaryFile(path, limit, bytes, error, what, notWhat);
    }
    std::error_code ec;
    if (!standardInput && std::filesystem::is_directory(path, ec)) {
        error = name + ": is a directory" + notWhat;
        return FileRead::failed;
    }
    std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        error = name + ": cannot read: " + std::strerror(errno);
        return FileRead::failed;
    }
    // One byte past the limit tells a file that is too large from one that just fits.
    std::uint8_t buffer[65536];
    while (bytes.size() <= limit) {
        const std::size_t n =
            std::fread(buffer, 1, std::min(sizeof buffer, limit + 1 - bytes.size()), f);
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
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
        error = tooLargeMessage(name, limit, what);
        return FileRead::tooLarge;
    }
    return FileRead::ok;
}

}  // namespace marquee
