#include "files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "files/interrupt_cleanup.h"

namespace marquee {

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::open(const std::filesystem::path& target, std::string& error) {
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
    // mkstemp makes the file private; an output should have the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    std::filesystem::permissions(temp_, static_cast<std::filesystem::perms>(0666 & ~mask));
    std::error_code ec;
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
                         std::string& error) {
    AtomicFile out;
    if (!out.open(target, error)) {
        return false;
    }
    if (size > 0 && std::fwrite(data, 1, size, out.file()) != size) {
        error = target.string() + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return out.commit(error);
}

}  // namespace marquee
