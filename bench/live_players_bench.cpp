// What the live players cost on this machine, each in a private X server: the Linux window and
// the Windows player under Wine side by side, the same show, both muted (Wine here has no
// sound device). Processor time over ten seconds of the show's frame loop, as a share of one
// core (of the player alone, and of every process it takes: Wine's server and helpers), its
// resident memory then, and the time from starting the program to its first picture.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/desktop.h"
#include "support/run_helpers.h"
#include "support/wine.h"

namespace marquee {
namespace {

using test::Child;
using test::runCommand;
using test::TempDir;
using test::Xvfb;

// Processor time used so far by a process, in seconds.
double cpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) {
            utime = std::stoull(f);
        } else if (i == 15) {
            stime = std::stoull(f);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A process's resident memory, in megabytes.
double residentMb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0.0;
}

// Every process whose environment holds `marker`: a Wine program with its wineserver and
// helper processes.
std::set<int> processesWith(const std::string& marker) {
    std::set<int> pids;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return pids;
    }
    while (dirent* e = readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream in(std::string("/proc/") + e->d_name + "/environ");
        std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (env.find(marker) != std::string::npos) {
            pids.insert(pid);
        }
    }
    closedir(proc);
    return pids;
}

struct Player {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string title;
    std::string marker;  // set: count every process with it in its environment
};

// Runs the player, and measures from its start to the first picture that is not all black,
// then its processor time from 4 to 14 seconds in.
void measure(benchmark::State& state, const Player& p) {
    for (auto _ : state) {
        Xvfb x;
        if (x.display().empty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        TempDir dir;
        const std::string xenv = x.shell();
        auto env = p.env;
        const auto display = x.env();
        env.insert(env.end(), display.begin(), display.end());
        const auto started = std::chrono::steady_clock::now();
        Child player(p.argv, env, dir.path(), -1, dir.path() / "output.txt");
        std::string window;
        const auto shot = dir.path() / "shot.png";
        double firstPictureMs = -1.0;
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
            if (window.empty()) {
                const auto found =
                    runCommand(xenv + "xdotool search --onlyvisible --name '^" + p.title + "$'");
                if (found.status == 0) {
                    window = found.output.substr(0, found.output.find('\n'));
                }
            }
            if (!window.empty() &&
                runCommand(xenv + "import -window " + window + " " + shot.string()).status == 0) {
                const auto image = test::readPicture(shot);
                if (image && std::any_of(image->rgb.begin(), image->rgb.end(),
                                         [](std::uint8_t c) { return c > 32; })) {
                    firstPictureMs = std::chrono::duration<double, std::milli>(
                                         std::chrono::steady_clock::now() - started)
                                         .count();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (firstPictureMs < 0) {
            state.SkipWithError("the player showed no picture");
            return;
        }
        std::this_thread::sleep_until(started + std::chrono::seconds(4));
        const auto pids = [&] {
            return p.marker.empty() ? std::set<int>{player.pid()} : processesWith(p.marker);
        };
        const auto total = [&](const std::set<int>& set) {
            double s = 0.0;
            for (int pid : set) {
                s += cpuSeconds(pid);
            }
            return s;
        };
        const std::set<int> before = pids();
        const double cpuBefore = total(before);
        const double playerBefore = cpuSeconds(player.pid());
        std::this_thread::sleep_until(started + std::chrono::seconds(14));
        const double cpu = total(before) - cpuBefore;
        const double playerCpu = cpuSeconds(player.pid()) - playerBefore;
        const double resident = residentMb(player.pid());
        runCommand(xenv + "xdotool mousemove --window " + window + " 10 10 key --window " + window +
                   " Escape");
        player.wait(std::chrono::seconds(20));
        state.SetIterationTime(10.0);
        state.counters["first_picture_ms"] = firstPictureMs;
        state.counters["cpu_percent"] = 100.0 * cpu / 10.0;
        state.counters["player_cpu_percent"] = 100.0 * playerCpu / 10.0;
        state.counters["player_resident_mb"] = resident;
    }
}

void BM_LinuxWindow(benchmark::State& state) {
    measure(state, {{MARQUEE_BINARY, "run", "--mute"}, {}, "marquee - built-in show", ""});
}
BENCHMARK(BM_LinuxWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

#if defined(MARQUEE_WINDOWS_PLAYER_EXE)
void BM_WindowsPlayerUnderWine(benchmark::State& state) {
    const std::string prefix = MARQUEE_WINE_PREFIX;
    if (runCommand(std::string(MARQUEE_SOURCE_DIR) + "/tests/wine/make_prefix.sh " + prefix)
            .status != 0) {
        state.SkipWithError("no Wine prefix");
        return;
    }
    runCommand("env WINEPREFIX=" + prefix + " wineserver -k");
    measure(state, {{"/usr/bin/wine", MARQUEE_WINDOWS_PLAYER_EXE, "--mute"},
                    test::wineEnvironment(prefix),
                    "marquee",  // the title of a player that carries no show
                    "WINEPREFIX=" + prefix});
    runCommand("env WINEPREFIX=" + prefix + " wineserver -k");
}
BENCHMARK(BM_WindowsPlayerUnderWine)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
#endif

}  // namespace
}  // namespace marquee
