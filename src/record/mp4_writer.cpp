#include "record/mp4_writer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/interrupt_cleanup.h"
#include "platform/monitor.h"

extern char** environ;

namespace marquee {

namespace {

constexpr std::size_t kStagingBytes = 1 << 20;

// ffmpeg takes "name:" as a protocol and "-x" as an option; "file:" makes any path a file.
std::string asFfmpegFile(const std::filesystem::path& path) { return "file:" + path.string(); }

}  // namespace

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

Mp4Writer::~Mp4Writer() { abandon(); }

bool Mp4Writer::open(const std::filesystem::path& path, const Mp4Settings& settings,
                     std::string& error) {
    path_ = path;
    canvas_ = settings.canvas;
    const std::filesystem::path ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) {
        error = path.string() +
                ": writing MP4 needs the ffmpeg program, which is not on PATH "
                "(install the Debian package ffmpeg)";
        return false;
    }
    graphicsMap_ = std::make_unique<PixelMap>();
    graphicsMap_->build(320, 200, canvas_);
    textMap_ = std::make_unique<PixelMap>();
    textMap_->build(kTextPixelWidth, kTextPixelHeight, canvas_);
    row_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(canvas_.width));
    vPlane_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(canvas_.width / 2) *
                                               (canvas_.height / 2));
    const std::size_t frameBytes = static_cast<std::size_t>(canvas_.width) * canvas_.height * 3 / 2;
    stagingSize_ = std::min(frameBytes, kStagingBytes);
    staging_ = std::make_unique<std::uint8_t[]>(stagingSize_);

    if (!file_.open(path, error)) {
        return false;
    }
    log_ = std::tmpfile();
    int fds[2];
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0) {
        error = path.string() + ": cannot start ffmpeg: " + std::strerror(errno);
        abandon();
        return false;
    }
    fcntl(fileno(log_), F_SETFD, FD_CLOEXEC);
    pipe_ = fds[1];
    // Larger pipe chunks mean fewer context switches; a refusal costs only speed.
    fcntl(pipe_, F_SETPIPE_SZ, 1 << 20);

    const std::string size = std::to_string(canvas_.width) + "x" + std::to_string(canvas_.height);
    const std::vector<std::string> args = {ffmpeg.string(),
                                           "-nostdin",
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-y",
                                           "-f",
                                           "rawvideo",
                                           "-pixel_format",
                                           "yuv420p",
                                           "-video_size",
                                           size,
                                           "-framerate",
                                           settings.frameRate,
                                           "-i",
                                           "pipe:0",
                                           "-f",
                                           "s16le",
                                           "-ar",
                                           "48000",
                                           "-ac",
                                           "1",
                                           "-i",
                                           asFfmpegFile(settings.sound),
                                           "-map",
                                           "0:v:0",
                                           "-map",
                                           "1:a:0",
                                           // The frames are BT.709 already: said of them
                                           // first, so that an ffmpeg that converts to the
                                           // colours asked for below (7 and later) has
                                           // nothing to convert.
                                           "-vf",
                                           "setparams=range=tv:color_primaries=bt709:"
                                           "color_trc=bt709:colorspace=bt709",
                                           "-color_range",
                                           "tv",
                                           "-color_primaries",
                                           "bt709",
                                           "-color_trc",
                                           "bt709",
                                           "-colorspace",
                                           "bt709",
                                           "-c:v",
                                           "libx264",
                                           "-preset",
                                           "medium",
                                           "-crf",
                                           "18",
                                           "-c:a",
                                           "aac",
                                           "-b:a",
                                           "128k",
                                           "-movflags",
                                           "+faststart",
                                           "-f",
                                           "mp4",
                                           asFfmpegFile(file_.tempPath())};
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
        posix_spawn(&pid, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    if (spawned == 0) {
        child_ = pid;
        childSlot_ = registerChildProcess(pid);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[0]);
    if (spawned != 0) {
        error = path.string() + ": cannot start " + ffmpeg.string() + ": " + std::strerror(spawned);
        abandon();
        return false;
    }

    // A write to a pipe whose reader has gone must fail, not end marquee without cleaning up.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipeIgnored_ = sigaction(SIGPIPE, &ignore, &savedPipeAction_) == 0;
    return true;
}

bool Mp4Writer::flush() {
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

bool Mp4Writer::put(const std::uint8_t* data, std::size_t size) {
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

void Mp4Writer::addFrame(const std::uint8_t* indices, int width, int height,
                         const std::uint8_t* palette8) {
    if (pipe_ < 0 || failed_) {
        return;
    }
    // BT.709 in video range for each of the frame's colours; chroma kept four times over, as
    // the sum of a 2x2 block is.
    std::uint8_t luma[256];
    int cb[256];
    int cr[256];
    for (int i = 0; i < 256; ++i) {
        const double r = palette8[i * 3];
        const double g = palette8[i * 3 + 1];
        const double b = palette8[i * 3 + 2];
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        luma[i] = static_cast<std::uint8_t>(std::lround(16.0 + y * 219.0 / 255.0));
        cb[i] = static_cast<int>(std::lround(4 * (128.0 + (b - y) / 1.8556 * 224.0 / 255.0)));
        cr[i] = static_cast<int>(std::lround(4 * (128.0 + (r - y) / 1.5748 * 224.0 / 255.0)));
    }
    const PixelMap& map = width == 320 && height == 200 ? *graphicsMap_ : *textMap_;
    const int w = canvas_.width;
    const int h = canvas_.height;
    std::uint8_t* row = row_.get();
    int builtRow = -1;
    for (int y = 0; y < h; ++y) {
        const int sourceRow = map.row(y);
        if (sourceRow != builtRow) {
            const std::uint8_t* source = indices + static_cast<std::size_t>(sourceRow) * width;
            for (int x = 0; x < w; ++x) {
                row[x] = luma[source[map.column(x)]];
            }
            builtRow = sourceRow;
        }
        if (!put(row, static_cast<std::size_t>(w))) {
            return;
        }
    }
    // The chroma planes: U goes out row by row, V waits for it.
    const int cw = w / 2;
    int builtTop = -1;
    int builtBottom = -1;
    for (int cy = 0; cy < h / 2; ++cy) {
        const int top = map.row(2 * cy);
        const int bottom = map.row(2 * cy + 1);
        std::uint8_t* v = vPlane_.get() + static_cast<std::size_t>(cy) * cw;
        if (top != builtTop || bottom != builtBottom) {
            const std::uint8_t* a = indices + static_cast<std::size_t>(top) * width;
            const std::uint8_t* b = indices + static_cast<std::size_t>(bottom) * width;
            for (int cx = 0; cx < cw; ++cx) {
                const int c0 = map.column(2 * cx);
                const int c1 = map.column(2 * cx + 1);
                const int u = cb[a[c0]] + cb[a[c1]] + cb[b[c0]] + cb[b[c1]];
                const int vv = cr[a[c0]] + cr[a[c1]] + cr[b[c0]] + cr[b[c1]];
                row[cx] = static_cast<std::uint8_t>((u + 8) / 16);
                v[cx] = static_cast<std::uint8_t>((vv + 8) / 16);
            }
            builtTop = top;
            builtBottom = bottom;
        } else {
            std::memcpy(v, v - cw, static_cast<std::size_t>(cw));
        }
        if (!put(row, static_cast<std::size_t>(cw))) {
            return;
        }
    }
    if (!put(vPlane_.get(), static_cast<std::size_t>(cw) * (h / 2))) {
        return;
    }
    ++frames_;
}

std::string Mp4Writer::ffmpegMessage() {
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

bool Mp4Writer::finish(std::string& error) {
    if (pipe_ < 0) {
        error = path_.string() + ": not open";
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
        const std::string message = ffmpegMessage();
        std::string how = waited <= 0 ? "was lost"
                          : WIFEXITED(status)
                              ? "failed with status " + std::to_string(WEXITSTATUS(status))
                              : "was killed by signal " + std::to_string(WTERMSIG(status));
        error = path_.string() + ": ffmpeg " + how + (message.empty() ? "" : ": " + message);
        abandon();
        return false;
    }
    if (failed_) {
        error = path_.string() + ": cannot send frames to ffmpeg: " + std::strerror(writeErrno_);
        abandon();
        return false;
    }
    if (pipeIgnored_) {
        sigaction(SIGPIPE, &savedPipeAction_, nullptr);
        pipeIgnored_ = false;
    }
    if (log_) {
        std::fclose(log_);
        log_ = nullptr;
    }
    return file_.commit(error);
}

void Mp4Writer::stopChild() {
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
}

void Mp4Writer::abandon() {
    stopChild();
    if (pipeIgnored_) {
        sigaction(SIGPIPE, &savedPipeAction_, nullptr);
        pipeIgnored_ = false;
    }
    if (log_) {
        std::fclose(log_);
        log_ = nullptr;
    }
    file_.abandon();
}

}  // namespace marquee
