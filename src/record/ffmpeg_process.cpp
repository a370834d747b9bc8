#include "record/ffmpeg_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/interrupt_cleanup.h"

extern char** environ;

namespace marquee {

std::filesystem::path findFfmpeg() {
    const char* env = std::getenv("PATH");
    const std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string_view dir = path.substr(start, end - start);
        const std::filesystem::path candidate =
            std::filesystem::path(dir.empty() ? "." : std::string(dir)) / "ffmpeg";
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string asFfmpegFile(const std::filesystem::path& path) { return "file:" + path.string(); }

FfmpegProcess::~FfmpegProcess() { stop(); }

bool FfmpegProcess::start(const std::vector<std::string>& args, const std::string& name,
                          std::size_t chunkBytes, std::string& error) {
    name_ = name;
    stagingSize_ = std::max<std::size_t>(chunkBytes, 1);
    staging_ = std::make_unique<std::uint8_t[]>(stagingSize_);
    log_ = std::tmpfile();
    int fds[2];
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0) {
        error = name_ + ": cannot start ffmpeg: " + std::strerror(errno);
        stop();
        return false;
    }
    fcntl(fileno(log_), F_SETFD, FD_CLOEXEC);
    pipe_ = fds[1];
    // Larger pipe chunks mean fewer context switches; a refusal costs only speed.
    fcntl(pipe_, F_SETPIPE_SZ, 1 << 20);

    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&defaults, s);
    }
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    // Its own process group: a Ctrl-C reaches marquee, which stops ffmpeg and cleans up,
    // rather than ffmpeg finishing a file on its own.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    // An interrupt between the start and the registration would leave ffmpeg running.
    sigset_t interrupts;
    sigset_t before;
    sigemptyset(&interrupts);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&interrupts, s);
    }
    sigprocmask(SIG_BLOCK, &interrupts, &before);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, args.front().c_str(), &actions, &attributes, argv.data(), environ);
    if (spawned == 0) {
        child_ = pid;
        childSlot_ = registerChildProcess(pid);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[0]);
    if (spawned != 0) {
        error = name_ + ": cannot start " + args.front() + ": " + std::strerror(spawned);
        stop();
        return false;
    }

    // A write to a pipe whose reader has gone must fail, not end marquee without cleaning up.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipeIgnored_ = sigaction(SIGPIPE, &ignore, &savedPipeAction_) == 0;
    return true;
}

bool FfmpegProcess::flush() {
    std::size_t done = 0;
    while (done < stagingUsed_ && !failed_) {
        const ssize_t n = ::write(pipe_, staging_.get() + done, stagingUsed_ - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            writeErrno_ = errno;
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    stagingUsed_ = 0;
    return !failed_;
}

bool FfmpegProcess::put(const std::uint8_t* data, std::size_t size) {
    if (pipe_ < 0 || failed_) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = std::min(size - done, stagingSize_ - stagingUsed_);
        std::memcpy(staging_.get() + stagingUsed_, data + done, n);
        stagingUsed_ += n;
        done += n;
        if (stagingUsed_ == stagingSize_ && !flush()) {
            return false;
        }
    }
    return true;
}

std::string FfmpegProcess::lastMessage() {
    if (!log_) {
        return {};
    }
    std::string text;
    char buffer[4096];
    std::rewind(log_);
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) {
        text.append(buffer, n);
        // Keep the end, where the reason is.
        if (text.size() > 8192) {
            text.erase(0, text.size() - 4096);
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const std::size_t lastLine = text.rfind('\n');
    return lastLine == std::string::npos ? text : text.substr(lastLine + 1);
}

bool FfmpegProcess::finish(std::string& error) {
    if (pipe_ < 0) {
        error = name_ + ": not open";
        return false;
    }
    flush();
    ::close(pipe_);
    pipe_ = -1;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    unregisterChildProcess(childSlot_);
    childSlot_ = -1;
    child_ = -1;
    const bool ok = waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        const std::string message = lastMessage();
        std::string how = waited <= 0 ? "was lost"
                          : WIFEXITED(status)
                              ? "failed with status " + std::to_string(WEXITSTATUS(status))
                              : "was killed by signal " + std::to_string(WTERMSIG(status));
        error = name_ + ": ffmpeg " + how + (message.empty() ? "" : ": " + message);
        stop();
        return false;
    }
    if (failed_) {
        error = name_ + ": cannot send frames to ffmpeg: " + std::strerror(writeErrno_);
        stop();
        return false;
    }
    stop();
    return true;
}

void FfmpegProcess::stop() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    if (child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
        unregisterChildProcess(childSlot_);
        childSlot_ = -1;
        child_ = -1;
    }
    if (pipeIgnored_) {
        sigaction(SIGPIPE, &savedPipeAction_, nullptr);
        pipeIgnored_ = false;
    }
    if (log_) {
        std::fclose(log_);
        log_ = nullptr;
    }
}

}  // namespace marquee
