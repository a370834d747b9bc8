// The window player from the outside: a private X server, the disk audio driver, a key typed
// into the window. What the window shows must be one of the refreshes the headless recorder
// writes for the same show, and what it plays must hold the show's first note.
//
// This test runs in real time by nature: the player follows the wall clock.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "files/atomic_file.h"
#include "files/png_writer.h"
#include "files/show_file.h"
#include "live/realtime.h"
#include "show/builtin_show.h"
#include "support/desktop.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::Child;
using test::firstNoteHz;
using test::Image;
using test::matchingShare;
using test::readPicture;
using test::readSamples;
using test::runCommand;
using test::TempDir;
using test::Xvfb;

const std::string kMarquee = test::marqueeBinary();

// Leak checking stays on for marquee's own code in the sanitizer build; the desktop bus
// library SDL uses keeps a buffer to the end.
std::string leakOptions(const std::filesystem::path& dir) {
    const auto file = dir / "lsan.supp";
    std::ofstream(file) << "leak:libdbus-1.so\n";
    return "LSAN_OPTIONS=print_suppressions=0:suppressions=" + file.string();
}

bool toolsPresent() {
    for (const char* tool :
         {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/xdpyinfo"}) {
        if (access(tool, X_OK) != 0) {
            return false;
        }
    }
    return true;
}

// Sets variables for one test and puts back what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(WindowEndToEnd, ChildrenReachTheirOwnDisplayAndNothingOfTheDesktop) {
    // As in a terminal on a desktop.
    ScopedEnvironment terminal({{"DISPLAY", ":0"},
                                {"WAYLAND_DISPLAY", "wayland-0"},
                                {"XAUTHORITY", "/home/someone/.Xauthority"},
                                {"SDL_VIDEODRIVER", "wayland"},
                                {"SDL_AUDIODRIVER", "pipewire"},
                                {"SDL_RENDER_DRIVER", "opengl"}});
    TempDir dir;
    const auto seen = dir.path() / "env.txt";
    Child child({"/usr/bin/env"}, {"DISPLAY=:7", "XAUTHORITY=/dev/null", "SDL_AUDIODRIVER=disk"},
                dir.path(), -1, seen);
    ASSERT_EQ(child.wait(std::chrono::seconds(10)), 0);
    const auto shell = runCommand(test::withoutDesktop() + "DISPLAY=:7 XAUTHORITY=/dev/null env");
    ASSERT_EQ(shell.status, 0) << shell.output;
    std::ifstream in(seen);
    const std::string fromChild((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    for (const std::string& env : {fromChild, shell.output}) {
        std::vector<std::string> desktop;
        std::istringstream lines(env);
        for (std::string line; std::getline(lines, line);) {
            if (test::isDesktopVariable(line)) {
                desktop.push_back(line);
            }
        }
        std::sort(desktop.begin(), desktop.end());
        const std::vector<std::string> own =
            env == fromChild ? std::vector<std::string>{"DISPLAY=:7", "SDL_AUDIODRIVER=disk",
                                                        "XAUTHORITY=/dev/null"}
                             : std::vector<std::string>{"DISPLAY=:7", "XAUTHORITY=/dev/null"};
        EXPECT_EQ(desktop, own) << env;
    }
}

TEST(WindowEndToEnd, ShowsARefreshOfTheShowPlaysItsFirstNoteAndEndsOnAKey) {
    if (!toolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    TempDir dir;
    // The built-in show, straight into the picture: no text effect, the opening cut in.
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    image->textEffect = 0;
    image->openTransition = 0;
    const auto show = dir.path() / "test.show";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(show, image.get(), sizeof *image, error)) << error;

    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const auto audio = dir.path() / "audio.raw";
    auto env = x.env();
    env.insert(env.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string(),
                           leakOptions(dir.path())});
    Child player({kMarquee, "run", show.string()}, env, dir.path());
    const std::string xenv = x.shell();
    const auto found = runCommand(xenv +
                                  "timeout 20 xdotool search --sync --onlyvisible --name "
                                  "'^marquee - test.show$'");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::string window = found.output.substr(0, found.output.find('\n'));
    // Past the DOS screen and the mode set: the picture is up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto shotPath = dir.path() / "shot.png";
    const auto shot = runCommand(xenv + "import -window " + window + " " + shotPath.string());
    ASSERT_EQ(shot.status, 0) << shot.output;
    const auto typed = runCommand(xenv + "xdotool mousemove --window " + window +
                                  " 100 100 key --window " + window + " space key space");
    ASSERT_EQ(typed.status, 0) << typed.output;
    const auto status = player.wait(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "the player did not end on the key";
    EXPECT_EQ(*status, 0);

    // The same show headless, long enough to pass the moment of the screenshot.
    const auto refs = dir.path() / "refs";
    const auto wav = dir.path() / "ref.wav";
    const auto rendered =
        runCommand(kMarquee + " render " + show.string() + " --frames 200 --start-ticks 0 --png " +
                   refs.string() + " --wav " + wav.string());
    ASSERT_EQ(rendered.status, 0) << rendered.output;

    const auto window960 = readPicture(shotPath);
    ASSERT_TRUE(window960.has_value());
    ASSERT_EQ(window960->width, 960);
    ASSERT_EQ(window960->height, 720);
    // Three seconds in, the picture is up: the match must be a graphics refresh.
    double best = 0.0;
    for (const auto& e : std::filesystem::directory_iterator(refs)) {
        const auto ref = readPicture(e.path());
        ASSERT_TRUE(ref.has_value()) << e.path();
        if (ref->width == 320 && !test::nearlyBlack(*ref)) {
            best = std::max(best, matchingShare(*window960, *ref));
        }
    }
    EXPECT_GT(best, 0.98) << "the window shows none of the refreshes";

    // The first note, at the frequency the recorder hears.
    const auto played = readSamples(audio, 0);
    const auto reference = readSamples(wav, 44);
    ASSERT_FALSE(played.empty());
    const double expected = firstNoteHz(reference, 48000);
    const double heard = firstNoteHz(played, 48000);
    if (expected == 0.0) {
        // A show whose tune does not sound (as while the tune player is not built): the
        // window stays as silent as the recording.
        EXPECT_EQ(heard, 0.0);
    } else {
        // The recorder's note, as fast or slow as the player may play while catching up,
        // within a tenth of a percent of measuring.
        EXPECT_NEAR(heard, expected, expected * (SampleQueue::kMaxRateChange + 0.001));
    }
}

TEST(WindowEndToEnd, AnInterruptOrTerminateEndsAtOnceWithStatusZeroAndLeavesNothing) {
    if (!toolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir support;
    const std::string leaks = leakOptions(support.path());
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        auto env = x.env();
        env.push_back(leaks);
        Child player({kMarquee, "run", "--mute"}, env, dir.path());
        const auto found = runCommand(x.shell() +
                                      "timeout 20 xdotool search --sync --onlyvisible --name "
                                      "'^marquee - built-in show$'");
        ASSERT_EQ(found.status, 0) << found.output;
        kill(player.pid(), sig);
        const auto status = player.wait(std::chrono::seconds(5));
        ASSERT_TRUE(status.has_value()) << "signal " << sig << " did not end the player";
        EXPECT_EQ(*status, 0) << "signal " << sig;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "signal " << sig;
    }
}

TEST(WindowEndToEnd, WithoutAnAudioDeviceWarnsOnceAndRunsSilent) {
    if (!toolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // No driver at all; and ALSA failing to open a device, which libasound itself would
    // report in several lines of its own.
    const std::vector<std::vector<std::string>> audios = {
        {"SDL_AUDIODRIVER=no-such-driver"},
        {"SDL_AUDIODRIVER=alsa", "AUDIODEV=marquee-no-such-pcm"}};
    for (const auto& audioEnv : audios) {
        const std::string& audio = audioEnv.back();
        TempDir dir;
        const auto log = dir.path() / "output.txt";
        auto env = x.env();
        env.push_back(leakOptions(dir.path()));
        env.insert(env.end(), audioEnv.begin(), audioEnv.end());
        Child player({kMarquee, "run"}, env, dir.path(), -1, log);
        const auto found = runCommand(x.shell() +
                                      "timeout 20 xdotool search --sync --onlyvisible --name "
                                      "'^marquee - built-in show$'");
        ASSERT_EQ(found.status, 0) << audio << ": " << found.output;
        const std::string window = found.output.substr(0, found.output.find('\n'));
        runCommand(x.shell() + "xdotool mousemove --window " + window + " 10 10 key --window " +
                   window + " Escape");
        const auto status = player.wait(std::chrono::seconds(20));
        ASSERT_TRUE(status.has_value()) << audio;
        EXPECT_EQ(*status, 0) << audio;
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << audio << ": " << output;
        EXPECT_NE(output.find("no audio device"), std::string::npos) << audio << ": " << output;
    }
}

TEST(WindowEndToEnd, RunsWhereXvfbRunGivesTheDisplay) {
    if (!toolsPresent() || access("/usr/bin/xvfb-run", X_OK) != 0) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    // The README's way to run on a machine without a display (xvfb-run needs xauth for its
    // authority file): the window comes up and a key ends it.
    TempDir dir;
    const auto r = runCommand(
        test::withoutDesktop() + leakOptions(dir.path()) + " xvfb-run -a sh -c '" + kMarquee +
        " run --mute & w=$(timeout 20 xdotool search --sync --onlyvisible --name "
        "\"^marquee - built-in show$\" | head -n 1) && xdotool mousemove --window $w 10 10 "
        "key --window $w Escape; wait $!'");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(WindowEndToEnd, WithoutADisplaySaysSoAndPointsToRender) {
    const auto r = runCommand(test::withoutDesktop() + kMarquee + " run --mute");
    EXPECT_EQ(r.status, 3);  // its own status, not that of a usage error
    EXPECT_NE(r.output.find("marquee render"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

// The share of the top quarter of a window screenshot (above the band) that is near `rgb`.
double shareNear(const Image& shot, std::array<int, 3> rgb) {
    int good = 0;
    int total = 0;
    for (int y = shot.height / 16; y < shot.height / 4; y += 8) {
        for (int x = shot.width / 8; x < shot.width * 7 / 8; x += 8) {
            const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            bool close = true;
            for (int c = 0; c < 3; ++c) {
                close = close && std::abs(p[c] - rgb[static_cast<std::size_t>(c)]) <= 24;
            }
            good += close;
            ++total;
        }
    }
    return static_cast<double>(good) / total;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowEndToEnd, WatchStartsBlackRestartsOnEditsKeepsTheShowThroughABrokenBuildAndEndsOnAKey) {
    if (!toolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    TempDir dir;
    const auto picture = dir.path() / "p.png";
    const auto paint = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::vector<std::uint8_t> rgb(320 * 200 * 3);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = r;
            rgb[i + 1] = g;
            rgb[i + 2] = b;
        }
        std::string error;
        ASSERT_TRUE(writeRgbPng(picture, 320, 200, rgb.data(), error)) << error;
    };
    const auto manifest = dir.path() / "show.toml";
    const std::string good = "picture = \"p.png\"\ntextEffect = 0\nopenTransition = 0\n";
    // The picture is not there yet: the window opens black.
    std::ofstream(manifest) << good;

    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const std::string xenv = x.shell();
    const auto log = dir.path() / "output.txt";
    auto env = x.env();
    env.insert(env.end(),
               {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir.path() / "audio.raw").string(),
                leakOptions(dir.path())});
    Child player({kMarquee, "run", manifest.string(), "--watch"}, env, dir.path(), -1, log);
    const auto found = runCommand(xenv +
                                  "timeout 20 xdotool search --sync --onlyvisible --name "
                                  "'^marquee - show.toml$'");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::string window = found.output.substr(0, found.output.find('\n'));
    const auto shotPath = dir.path() / "shot.png";
    // Screenshots until the picture shows `rgb`, for up to 15 seconds.
    const auto showsWithin = [&](std::array<int, 3> rgb) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (runCommand(xenv + "import -window " + window + " " + shotPath.string()).status ==
                0) {
                const auto shot = readPicture(shotPath);
                if (shot && shareNear(*shot, rgb) > 0.95) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    };
    ASSERT_TRUE(showsWithin({0, 0, 0})) << "no black window while nothing builds";
    EXPECT_NE(readText(log).find("the window stays black"), std::string::npos) << readText(log);
    paint(200, 0, 0);
    ASSERT_TRUE(showsWithin({200, 0, 0})) << "the first good build never came up";

    // Broken: the terminal says so and the show runs on.
    std::ofstream(manifest) << good << "bandY = \n";
    const auto reported = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readText(log).find("the last good show runs on") == std::string::npos &&
           std::chrono::steady_clock::now() < reported) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string output = readText(log);
    EXPECT_NE(output.find("show.toml:4:"), std::string::npos) << output;
    EXPECT_TRUE(showsWithin({200, 0, 0})) << "a broken build changed the window";

    // Fixed, with a new picture: the show restarts with it in the same window.
    paint(0, 0, 200);
    std::ofstream(manifest) << good;
    EXPECT_TRUE(showsWithin({0, 0, 200})) << "the edit did not restart the show";
    EXPECT_NE(readText(log).find("rebuilt: the show restarts"), std::string::npos);

    // The author's overlay, drawn by the window over its picture: a black box of white text at
    // the top left whose frame count moves on, and stands still once the show is paused.
    const auto overlayBox = [&]() -> std::optional<std::vector<std::uint8_t>> {
        if (runCommand(xenv + "import -window " + window + " " + shotPath.string()).status != 0) {
            return std::nullopt;
        }
        const auto shot = readPicture(shotPath);
        if (!shot || shot->width != 960) {
            return std::nullopt;
        }
        // At 720 rows the overlay is doubled and inset by 8 pixels: 520 x 44.
        std::vector<std::uint8_t> box;
        int white = 0;
        for (int y = 8; y < 8 + 44; ++y) {
            for (int col = 8; col < 8 + 520; ++col) {
                const std::uint8_t* p = &shot->rgb[(static_cast<std::size_t>(y) * 960 + col) * 3];
                if (p[2] > 150 && p[0] < 60) {
                    return std::nullopt;  // the blue picture shows through: no overlay
                }
                white += p[0] > 200 && p[1] > 200 && p[2] > 200;
                box.push_back(p[0]);
            }
        }
        if (white < 200) {
            return std::nullopt;
        }
        return box;
    };
    const auto key = [&](const char* keys) {
        const auto r = runCommand(xenv + "xdotool mousemove --window " + window +
                                  " 100 100 key --window " + window + " " + keys);
        ASSERT_EQ(r.status, 0) << r.output;
    };
    key("ctrl+shift+o");
    std::optional<std::vector<std::uint8_t>> box;
    for (int tries = 0; tries < 50 && !box; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        box = overlayBox();
    }
    ASSERT_TRUE(box) << "no overlay after Ctrl+Shift+O";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(overlayBox(), box) << "the overlay's frame count stood still while running";
    key("ctrl+shift+p");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto pausedBox = overlayBox();
    ASSERT_TRUE(pausedBox);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(overlayBox(), pausedBox) << "the overlay moved on while paused";
    key("ctrl+shift+p");

    const auto typed = runCommand(xenv + "xdotool mousemove --window " + window +
                                  " 100 100 key --window " + window + " space key space");
    ASSERT_EQ(typed.status, 0) << typed.output;
    const auto status = player.wait(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "the player did not end on the key";
    EXPECT_EQ(*status, 0) << readText(log);
}

TEST(WindowEndToEnd, RejectsBadOptionsBeforeOpeningAnything) {
    const struct {
        const char* args;
        int status;
    } cases[] = {{" run --volume 101", 2},
                 {" run --volume -1", 2},
                 {" run no-such.show", 1},
                 {" run --watch", 2},
                 {" run x.show --watch", 2}};
    for (const auto& c : cases) {
        const auto r = runCommand(test::withoutDesktop() + kMarquee + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.output;
    }
}

}  // namespace
}  // namespace marquee
