// A desktop for tests that open windows: a private X server, child processes with their own
// environment, screenshots read back and compared with the monitor's refreshes, and what a
// player sent to its audio device.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live/realtime.h"
#include "support/run_helpers.h"

namespace marquee::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

inline std::optional<Image> readPicture(const std::filesystem::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGB;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return image;
}

inline std::vector<std::int16_t> readSamples(const std::filesystem::path& path,
                                             std::size_t skipBytes) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(skipBytes));
    std::vector<std::int16_t> samples;
    std::int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), 2)) {
        samples.push_back(s);
    }
    return samples;
}

// The pitch of the first sound in a recording: where it first rises clearly above silence,
// past the fade-in, the median length of its cycles over the next 100 ms, each cycle taken
// between upward zero crossings placed between samples. What the player does when the host
// is busy is not deterministic, but it is bounded: it catches up by playing at most
// SampleQueue::kMaxRateChange fast or slow, or it skips ahead or holds a level, which leaves a
// seam that spoils a cycle or two and not the median. 0 when all is silent.
inline double firstNoteHz(const std::vector<std::int16_t>& s, int rate) {
    std::size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < 2000) {
        ++start;
    }
    const std::size_t span = static_cast<std::size_t>(rate / 10);
    if (start + 480 + span > s.size()) {
        return 0.0;
    }
    start += 480;  // past the fade-in
    std::vector<double> crossings;
    for (std::size_t i = start + 1; i < start + span; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double a = s[i - 1];
            const double b = s[i];
            crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
        }
    }
    if (crossings.size() < 3) {
        return 0.0;
    }
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        periods.push_back(crossings[i] - crossings[i - 1]);
    }
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

// A child process in this one's environment, less the desktop's, plus its own.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const std::filesystem::path& cwd, int keepFd = -1,
          const std::filesystem::path& output = {}) {
        const std::vector<std::string> env = test::childEnvironment(extraEnv);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) {
                _exit(127);
            }
            if (!output.empty()) {
                const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) {
                    _exit(127);
                }
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            for (int fd = 3; fd < 256; ++fd) {
                if (fd != keepFd) {
                    close(fd);
                }
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status, or nullopt when it has not ended within the time.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A private X server on a free display. Tests run side by side, so each tries numbers of
// its own and moves on when a display is taken (its server then exits at once).
class Xvfb {
public:
    Xvfb() {
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const std::string name =
                ":" + std::to_string(200 + (getpid() * 7 + attempt * 13) % 700);
            server_ = std::make_unique<Child>(
                std::vector<std::string>{"/usr/bin/Xvfb", name, "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"},
                std::vector<std::string>{}, "/", -1, "/dev/null");
            for (int poll = 0; poll < 100; ++poll) {
                if (server_->wait(std::chrono::milliseconds(50)).has_value()) {
                    break;  // taken: try another number
                }
                // Ours only when the display's lock file names our server.
                std::ifstream lock("/tmp/.X" + name.substr(1) + "-lock");
                long owner = 0;
                if (lock >> owner && owner == server_->pid() &&
                    runCommand(test::withoutDesktop() + "XAUTHORITY=/dev/null xdpyinfo -display " +
                               name + " >/dev/null")
                            .status == 0) {
                    display_ = name;
                    break;
                }
            }
        }
    }
    const std::string& display() const { return display_; }
    // What a child needs to reach this server and nothing else; no authority file is read.
    std::vector<std::string> env() const { return {"DISPLAY=" + display_, "XAUTHORITY=/dev/null"}; }
    // The same, to start a shell command line.
    std::string shell() const {
        return test::withoutDesktop() + "DISPLAY=" + display_ + " XAUTHORITY=/dev/null ";
    }

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

// How many of the 320x200 pixel centres of the window's 4:3 picture match `ref`, scaled.
inline double matchingShare(const Image& shot, const Image& ref) {
    int total = 0;
    int good = 0;
    for (int y = 0; y < ref.height; y += 2) {
        for (int x = 0; x < ref.width; x += 2) {
            const int sx = static_cast<int>((x + 0.5) * shot.width / ref.width);
            const int sy = static_cast<int>((y + 0.5) * shot.height / ref.height);
            const std::uint8_t* a = &shot.rgb[(static_cast<std::size_t>(sy) * shot.width + sx) * 3];
            const std::uint8_t* b = &ref.rgb[(static_cast<std::size_t>(y) * ref.width + x) * 3];
            bool close = true;
            for (int c = 0; c < 3; ++c) {
                close = close && std::abs(a[c] - b[c]) <= 24;
            }
            good += close;
            ++total;
        }
    }
    return static_cast<double>(good) / total;
}

// Whether a black window would pass for `ref` by matchingShare: the black of a mode set, the
// last steps of a fade to black. A window not yet drawn is black, and the DOS screen nearly so.
inline bool nearlyBlack(const Image& ref) {
    const Image black{ref.width, ref.height, std::vector<std::uint8_t>(ref.rgb.size(), 0)};
    return matchingShare(black, ref) > 0.9;
}

}  // namespace marquee::test
