#include "files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "files/interrupt_cleanup.h"

namespace marquee {

AtomicFile::~AtomicFile() { abandon(); }

namespace {

mode_t currentUmask() {
    // Read where the kernel shows it: setting it to find it out would leave, for a moment, no
    // umask for files that other threads create.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(f);
        if (found) {
            return static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The permissions of the finished file: those of the user's own file it replaces (a private
// 0600 stays private), else the usual ones for a new file. A program gets execute permission
// wherever it may be read.
unsigned outputMode(const std::filesystem::path& resolved, FileKind kind) {
    struct stat st {};
    unsigned mode = 0;
    if (::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        mode = st.st_mode & 0777;
    } else {
        mode = (kind == FileKind::program ? 0777u : 0666u) & ~static_cast<unsigned>(currentUmask());
    }
    if (kind == FileKind::program) {
        mode |= (mode & 0444) >> 2;
    }
    return mode;
}

}  // namespace

bool AtomicFile::open(const std::filesystem::path& target, std::string& error, FileKind kind) {
    abandon();
    // Renaming over a symbolic link would replace the link, and over a device or a pipe
    // would replace the node itself. A link is followed to the file it names; a device, a
    // pipe, or a link through /proc (/dev/stdout) is written straight into, as a shell
    // redirection would, since nothing can be renamed over it.
    std::error_code ec;
    std::filesystem::path resolved = target;
    bool direct = false;
    for (int hops = 0; std::filesystem::is_symlink(resolved, ec); ++hops) {
        std::filesystem::path next = std::filesystem::read_symlink(resolved, ec);
        if (ec || hops == 40) {
            error = target.string() + ": cannot follow the link";
            return false;
        }
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
        if (resolved.lexically_normal().string().rfind("/proc/", 0) == 0) {
            direct = true;
            break;
        }
    }
    const auto status = std::filesystem::status(resolved, ec);
    direct = direct || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status));
    if (direct) {
        file_ = std::fopen(target.c_str(), "wb");
        if (!file_) {
            error = target.string() + ": cannot open: " + std::strerror(errno);
            return false;
        }
        target_ = target;
        direct_ = true;
        return true;
    }
    target_ = resolved;
    direct_ = false;
    mode_ = outputMode(resolved, kind);
    std::string pattern = (target_.has_parent_path() ? target_.parent_path() / "" : std::filesystem::path())
                              .string() +
                          "." + target_.filename().string() + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = target.string() + ": cannot create file: " + std::strerror(errno);
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        error = target.string() + ": cannot open file: " + std::strerror(errno);
        ::close(fd);
        std::remove(pattern.c_str());
        return false;
    }
    temp_ = pattern;
    cleanupSlot_ = registerTemporaryFile(pattern.c_str());
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (!file_) {
        error = target_.string() + ": file was not open";
        return false;
    }
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const int savedErrno = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        error = target_.string() + ": cannot write: " + std::strerror(flushed ? errno : savedErrno);
        abandon();
        return false;
    }
    if (direct_) {
        return true;
    }
    // mkstemp makes the file private; the output gets the permissions chosen at open.
    std::error_code ec;
    if (::chmod(temp_.c_str(), static_cast<mode_t>(mode_)) != 0) {
        error = target_.string() + ": cannot set its permissions: " + std::strerror(errno);
        abandon();
        return false;
    }
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        error = target_.string() + ": cannot write: " + ec.message();
        abandon();
        return false;
    }
    temp_.clear();
    unregisterTemporaryFile(cleanupSlot_);
    cleanupSlot_ = -1;
    return true;
}

void AtomicFile::abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        temp_.clear();
    }
    unregisterTemporaryFile(cleanupSlot_);
    cleanupSlot_ = -1;
}

bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size,
                         std::string& error, FileKind kind) {
    AtomicFile out;
    if (!out.open(target, error, kind)) {
        return false;
    }
    if (size > 0 && std::fwrite(data, 1, size, out.file()) != size) {
        error = target.string() + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return out.commit(error);
}

bool writeFilesAtomically(const std::filesystem::path& folder, const std::vector<NamedBytes>& files,
                          std::string& error) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        error = folder.string() + ": cannot create the folder" + (ec ? ": " + ec.message() : "");
        return false;
    }
    auto undoFolder = [&] {
        if (!existed) {
            std::filesystem::remove(folder, ec);  // only when still empty
        }
    };
    std::vector<std::unique_ptr<AtomicFile>> outputs;
    for (const auto& f : files) {
        outputs.push_back(std::make_unique<AtomicFile>());
        const std::filesystem::path path = folder / f.name;
        if (!outputs.back()->open(path, error)) {
            outputs.clear();
            undoFolder();
            return false;
        }
        errno = 0;
        if (!f.bytes.empty() &&
            std::fwrite(f.bytes.data(), 1, f.bytes.size(), outputs.back()->file()) != f.bytes.size()) {
            error = path.string() + ": cannot write: " + std::strerror(errno);
            outputs.clear();
            undoFolder();
            return false;
        }
        if (std::fflush(outputs.back()->file()) != 0) {
            error = path.string() + ": cannot write: " + std::strerror(errno);
            outputs.clear();
            undoFolder();
            return false;
        }
    }
    // All written: the renames remain, which do not fail for want of space.
    for (auto& out : outputs) {
        if (!out->commit(error)) {
            return false;
        }
    }
    return true;
}

}  // namespace marquee
