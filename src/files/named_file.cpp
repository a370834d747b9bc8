#include "files/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "files/read_file.h"

namespace marquee {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLiftHint = " (--allow-outside-files reads it all the same)";

// `path` and `base` are absolute and free of links and dots; the folder itself counts as
// inside (it is then refused as a directory).
bool isInside(const fs::path& base, const fs::path& path) {
    // Compares whole components, not characters: from /a/b, the path /a/b/c gives "c" and is
    // inside, while /a/bc gives "../bc" and is not.
    const fs::path relative = path.lexically_relative(base);
    if (relative.empty() || relative.is_absolute()) {
        return false;
    }
    return *relative.begin() != "..";
}

// An empty folder means the current directory, which canonical resolves only when it is spelt ".".
fs::path folderOrHere(const fs::path& folder) { return folder.empty() ? fs::path(".") : folder; }

// Where a name leads: absolute, with every link and dot resolved as far as the path exists.
// Made absolute first, so that a name relative to the current folder (a manifest named
// without a folder) resolves as well as any other.
fs::path resolvedName(const fs::path& path, std::error_code& ec) {
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return {};
    }
    return fs::weakly_canonical(absolute, ec);
}

bool isAbsoluteName(const std::string& name) {
    const fs::path p(name);
    return p.has_root_directory() || p.has_root_name();
}

// The real path of an open file: what the descriptor reached, whatever became of the name.
std::optional<fs::path> realPathOf(int fd, const fs::path& opened) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink adds no terminator, so the string is built from the length it returns.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0 && target[0] == '/') {
        return fs::path(std::string(target, static_cast<std::size_t>(n)));
    }
    // Without /proc the name is resolved again: a small window, where there is no better way.
    std::error_code ec;
    fs::path real = fs::canonical(opened, ec);
    if (ec) {
        return std::nullopt;
    }
    return real;
}

// Owns the descriptor, so that each early return closes it; a negative value, from a failed open,
// is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool readNamedFile(const fs::path& folder, const std::string& name, OutsideFiles outside,
                   std::size_t limit, std::vector<std::uint8_t>& bytes, std::string& error) {
    const fs::path path = folder / name;
    const std::string shown = path.string();
    bytes.clear();
    if (name.empty()) {
        error = "no file name given";
        return false;
    }
    // The system would read the name only up to its first NUL: another file than the one named.
    if (name.find('\0') != std::string::npos) {
        error = "the file name holds U+0000, which no file name can";
        return false;
    }
    fs::path base;
    if (outside == OutsideFiles::refuse) {
        // A file that is not there (or cannot be reached) is said to be so, wherever its name
        // leads: the refusal below is for files that exist outside, and its advice to lift it
        // would send an author who misspelt a name the wrong way. stat opens nothing.
        struct stat there {};
        if (::stat(path.c_str(), &there) != 0) {
            error = shown + ": cannot read: " + std::strerror(errno);
            return false;
        }
        if (isAbsoluteName(name)) {
            error =
                name + ": an absolute path; a manifest names files in its own folder" + kLiftHint;
            return false;
        }
        std::error_code ec;
        base = fs::canonical(folderOrHere(folder), ec);
        if (ec) {
            error =
                shown + ": cannot read: the manifest's folder cannot be resolved: " + ec.message();
            return false;
        }
        // Checked before opening, so nothing outside (a device, say) is even opened.
        const fs::path before = resolvedName(folderOrHere(folder) / name, ec);
        if (!ec && !isInside(base, before)) {
            error = shown + ": leads outside the manifest's folder (to " + before.string() + ")" +
                    kLiftHint;
            return false;
        }
    }
    // Non-blocking, so that opening a pipe cannot wait for a writer; no controlling terminal.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        error = shown + ": cannot read: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = shown + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = shown + ": is a directory, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = shown +
                ": not a regular file (a pipe, a device or a socket); only ordinary files are read";
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        error = shown + ": larger than " + describeSize(limit);
        return false;
    }
    if (outside == OutsideFiles::refuse) {
        const auto real = realPathOf(fd.get(), path);
        if (!real || !isInside(base, *real)) {
            error = shown + ": leads outside the manifest's folder" +
                    (real ? " (to " + real->string() + ")" : std::string()) + kLiftHint;
            return false;
        }
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::uint8_t buffer[65536];
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = shown + ": cannot read: " + std::strerror(errno);
            bytes.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.size() > limit) {
        error = shown + ": larger than " + describeSize(limit);
        bytes.clear();
        return false;
    }
    return true;
}

std::optional<NamedFileWatch> watchNamedFile(const fs::path& folder, const std::string& name,
                                             OutsideFiles outside) {
    const fs::path path = folder / name;
    if (name.empty()) {
        return std::nullopt;
    }
    if (outside == OutsideFiles::allow) {
        return NamedFileWatch{path, true};
    }
    if (isAbsoluteName(name)) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path base = fs::canonical(folderOrHere(folder), ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path real = resolvedName(folderOrHere(folder) / name, ec);
    if (!ec && isInside(base, real)) {
        return NamedFileWatch{real, true};
    }
    // A link inside the folder that leads out: its own times change when it is pointed
    // somewhere else.
    const fs::path parent = resolvedName(folderOrHere(path.parent_path()), ec);
    if (!ec && isInside(base, parent) && path.has_filename() && path.filename() != ".." &&
        path.filename() != ".") {
        return NamedFileWatch{parent / path.filename(), false};
    }
    return std::nullopt;
}

}  // namespace marquee
