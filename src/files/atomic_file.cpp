#include "files/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>

#include "files/interrupt_cleanup.h"
#include "files/standard_streams.h"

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
mode_t outputMode(const std::filesystem::path& replaced, bool executable) {
    struct stat st {};
    mode_t mode = 0;
    if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        mode = st.st_mode & 0777;
    } else {
        mode = (executable ? 0777 : 0666) & ~currentUmask();
    }
    if (executable) {
        mode |= (mode & 0444) >> 2;
    }
    return mode;
}

// A private temporary file from a mkstemp pattern; null with `error` set on failure.
std::FILE* createTemp(std::string& pattern, const std::string& name, std::string& error) {
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = name + ": cannot create file: " + std::strerror(errno);
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "w+b");
    if (!f) {
        error = name + ": cannot open file: " + std::strerror(errno);
        ::close(fd);
        std::remove(pattern.c_str());
    }
    return f;
}

}  // namespace

namespace {

// Where a target's bytes go: `direct` for standard output, a device, a pipe or a link through
// /proc (/dev/stdout), which are written into as a shell redirection would, since nothing can
// be renamed over them; otherwise `resolved` is the regular file a chain of symbolic links
// ends at (renaming over a link would replace the link).
bool resolveTarget(const std::filesystem::path& target, std::filesystem::path& resolved,
                   bool& direct, std::string& error) {
    resolved = target;
    direct = isStandardStream(target);
    if (direct) {
        return true;
    }
    std::error_code ec;
    for (int hops = 0; std::filesystem::is_symlink(resolved, ec); ++hops) {
        std::filesystem::path next = std::filesystem::read_symlink(resolved, ec);
        if (ec || hops == 40) {
            error = target.string() + ": cannot follow the link";
            return false;
        }
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
        if (resolved.lexically_normal().string().rfind("/proc/", 0) == 0) {
            direct = true;
            return true;
        }
    }
    const auto status = std::filesystem::status(resolved, ec);
    direct = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    return true;
}

// The mkstemp pattern of a temporary file for `resolved`: beside it, or in the temporary
// directory for a direct target.
std::string tempPattern(const std::filesystem::path& resolved, bool direct) {
    if (direct) {
        std::error_code ec;
        return (std::filesystem::temp_directory_path(ec) / "marquee-output.XXXXXX").string();
    }
    return (resolved.has_parent_path() ? resolved.parent_path() / "" : std::filesystem::path())
               .string() +
           "." + resolved.filename().string() + ".XXXXXX";
}

}  // namespace

bool AtomicFile::open(const std::filesystem::path& target, std::string& error) {
    abandon();
    name_ = outputName(target);
    target_ = target;
    std::filesystem::path resolved;
    bool direct = false;
    if (!resolveTarget(target, resolved, direct, error)) {
        return false;
    }
    if (direct) {
        // Opened now, so that a target that cannot be written is known before the work.
        direct_ = isStandardStream(target) ? stdout : std::fopen(target.c_str(), "wb");
        if (!direct_) {
            error = name_ + ": cannot open: " + std::strerror(errno);
            return false;
        }
    } else {
        target_ = resolved;
    }
    std::string pattern = tempPattern(resolved, direct);
    file_ = createTemp(pattern, name_, error);
    if (!file_) {
        abandon();
        return false;
    }
    temp_ = pattern;
    cleanupSlot_ = registerTemporaryFile(pattern.c_str());
    return true;
}

bool AtomicFile::openScratch(const std::filesystem::path& near, std::string& error) {
    abandon();
    name_ = outputName(near);
    std::filesystem::path resolved;
    bool direct = false;
    if (!resolveTarget(near, resolved, direct, error)) {
        return false;
    }
    std::string pattern = tempPattern(resolved, direct);
    file_ = createTemp(pattern, name_, error);
    if (!file_) {
        return false;
    }
    temp_ = pattern;
    cleanupSlot_ = registerTemporaryFile(pattern.c_str());
    return true;
}

bool AtomicFile::copyInto(std::string& error) {
    // Unlinked before the copy: should the reader of a pipe go away (SIGPIPE), nothing stays.
    std::FILE* in = std::fopen(temp_.c_str(), "rb");
    const int openErrno = errno;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    temp_.clear();
    unregisterTemporaryFile(cleanupSlot_);
    cleanupSlot_ = -1;
    if (!in) {
        error = name_ + ": cannot write: " + std::strerror(openErrno);
        return false;
    }
    char buffer[65536];
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = std::fwrite(buffer, 1, n, direct_) == n;
    }
    ok = ok && !std::ferror(in) && std::fflush(direct_) == 0;
    const int savedErrno = errno;
    std::fclose(in);
    if (direct_ != stdout) {
        ok = std::fclose(direct_) == 0 && ok;
    }
    direct_ = nullptr;
    if (!ok) {
        error = name_ + ": cannot write: " + std::strerror(savedErrno);
    }
    return ok;
}

bool AtomicFile::commit(std::string& error) {
    if (!file_) {
        error = name_ + ": file was not open";
        return false;
    }
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const int savedErrno = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        error = name_ + ": cannot write: " + std::strerror(flushed ? errno : savedErrno);
        abandon();
        return false;
    }
    if (direct_) {
        return copyInto(error);
    }
    // mkstemp makes the file private; the output gets the permissions it should have.
    if (::chmod(temp_.c_str(), outputMode(target_, executable_)) != 0) {
        error = name_ + ": cannot set its permissions: " + std::strerror(errno);
        abandon();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        error = name_ + ": cannot write: " + ec.message();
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
    if (direct_ && direct_ != stdout) {
        std::fclose(direct_);
    }
    direct_ = nullptr;
    if (!temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        temp_.clear();
    }
    unregisterTemporaryFile(cleanupSlot_);
    cleanupSlot_ = -1;
}

bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size,
                         std::string& error, bool executable) {
    AtomicFile out;
    if (!out.open(target, error)) {
        return false;
    }
    if (executable) {
        out.setExecutable();
    }
    if (size > 0 && std::fwrite(data, 1, size, out.file()) != size) {
        error = outputName(target) + ": cannot write: " + std::strerror(errno);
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
    std::vector<std::unique_ptr<AtomicFile>> outputs;
    auto fail = [&] {
        outputs.clear();
        if (!existed) {
            std::filesystem::remove(folder, ec);  // only when still empty
        }
        return false;
    };
    for (const auto& f : files) {
        outputs.push_back(std::make_unique<AtomicFile>());
        const std::filesystem::path path = folder / f.name;
        if (!outputs.back()->open(path, error)) {
            return fail();
        }
        errno = 0;
        if ((!f.bytes.empty() && std::fwrite(f.bytes.data(), 1, f.bytes.size(),
                                             outputs.back()->file()) != f.bytes.size()) ||
            std::fflush(outputs.back()->file()) != 0) {
            error = path.string() + ": cannot write: " + std::strerror(errno);
            return fail();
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
