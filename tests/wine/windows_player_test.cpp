// The Windows player under Wine: its import table and size, its headless refreshes against the
// Linux recorder's byte for byte, its window in a private X server, and a packed program.
// Every test shares one Wine prefix inside the build tree (made by the wine_prefix fixture),
// and each starts Wine as few times as it can: the first start of a prefix is slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "files/atomic_file.h"
#include "show/builtin_show.h"
#include "support/desktop.h"
#include "support/refresh_stream.h"
#include "support/run_helpers.h"
#include "support/wine.h"

namespace marquee {
namespace {

using test::slurp;

using test::Child;
using test::expectSameAsRender;
using test::Image;
using test::parseStream;
using test::readPicture;
using test::runCommand;
using test::TempDir;
using test::Xvfb;

const std::string kMarquee = test::marqueeBinary();
const std::string kPlayer = MARQUEE_WINDOWS_PLAYER_EXE;
std::vector<std::string> wineEnvironment() { return test::wineEnvironment(MARQUEE_WINE_PREFIX); }

// Wine with its ALSA driver, whose default device writes what it is sent to `wav` (an ALSA
// configuration in a home of the test's own).
std::vector<std::string> wineEnvironmentWithSound(const std::filesystem::path& home,
                                                  const std::filesystem::path& wav) {
    std::ofstream(home / ".asoundrc") << "pcm.!default {\n    type file\n    slave.pcm \"null\"\n"
                                      << "    file \"" << wav.string() << "\"\n"
                                      << "    format \"wav\"\n}\n";
    return test::wineEnvironment(MARQUEE_WINE_PREFIX, home.string(),
                                 "mscoree,mshtml=;winemenubuilder.exe=d");
}

// The samples of a 16-bit mono WAV file, after its header.
std::vector<std::int16_t> wavSamples(const std::filesystem::path& wav) {
    const std::string bytes = slurp(wav);
    const auto data = bytes.find("data");
    return data == std::string::npos || data > 200 ? std::vector<std::int16_t>{}
                                                   : test::readSamples(wav, data + 8);
}

std::string wineCommandPrefix() {
    std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY";
    for (const auto& e : wineEnvironment()) {
        env += " '" + e + "'";
    }
    return env + " wine ";
}

// Wine's desktop process follows the display of the program that started it: a run without a
// display leaves one behind that no window can open on, and one with a display leaves one
// tied to an X server that goes with its test. So every start begins with no Wine running in
// the prefix (the tests hold a lock on it, one at a time).
void stopWine() { runCommand("env WINEPREFIX=" MARQUEE_WINE_PREFIX " wineserver -k"); }

// How Wine names a file of this machine.
std::string windowsPath(const std::filesystem::path& p) { return "Z:" + p.string(); }

std::unique_ptr<ShowImage> builtInShow() {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    return image;
}

void writeShow(const std::filesystem::path& path, const ShowImage& image) {
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, image.bytes(), kShowImageBytes, error)) << error;
}

// Runs the player headless under Wine with the refresh stream on standard output.
std::string headlessStream(const std::string& exe, const std::string& args,
                           const std::filesystem::path& dir, int& status, std::string& errors) {
    stopWine();
    return test::captureOutput(wineCommandPrefix() + exe + " " + args + " --headless --capture -",
                               dir, status, errors);
}

TEST(WindowsPlayer, ImportsOnlySystemLibrariesFitsInAMegabyteAndCarriesItsResources) {
    EXPECT_LE(std::filesystem::file_size(kPlayer), 1u << 20);
    const auto r = runCommand("x86_64-w64-mingw32-objdump -p " + kPlayer);
    ASSERT_EQ(r.status, 0) << r.output;
    // What every Windows 10 and 11 has in System32.
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                          "winmm.dll",    "ole32.dll",  "msvcrt.dll"};
    std::istringstream lines(r.output);
    std::string line;
    int imported = 0;
    while (std::getline(lines, line)) {
        const auto at = line.find("DLL Name: ");
        if (at == std::string::npos) {
            continue;
        }
        std::string dll = line.substr(at + 10);
        std::transform(dll.begin(), dll.end(), dll.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(system.count(dll)) << dll << " is not a system library";
        ++imported;
    }
    EXPECT_GT(imported, 0) << r.output;
    // An icon (and its group), a version and a manifest: resource types 3, 14, 16 and 24,
    // the top level of the resource directory.
    std::set<int> types;
    std::istringstream tree(r.output.substr(r.output.find("The .rsrc Resource Directory")));
    while (std::getline(tree, line)) {
        if (line.size() > 20 && line.compare(3, 17, "   Entry: ID: 0x0") == 0) {
            types.insert(std::stoi(line.substr(19, 6), nullptr, 16));
        }
    }
    EXPECT_EQ(types, (std::set<int>{3, 14, 16, 24}));
    // The version's description, in the UTF-16 the resource holds it in.
    std::string description;
    for (char c : std::string("marquee show player")) {
        description += c;
        description += '\0';
    }
    EXPECT_NE(slurp(kPlayer).find(description), std::string::npos);
}

using test::HeadlessCase;

class HeadlessRefreshes : public ::testing::TestWithParam<HeadlessCase> {};

TEST_P(HeadlessRefreshes, AreTheLinuxRecordersByteForByte) {
    const HeadlessCase& c = GetParam();
    TempDir dir;
    auto image = builtInShow();
    test::applyHeadlessCase(c, *image);
    const auto show = dir.path() / "case.show";
    writeShow(show, *image);
    const std::string ticks = std::to_string(c.startTicks);
    const std::string frames = std::to_string(c.frames);
    const auto refs = dir.path() / "refs";
    const auto rendered =
        runCommand(kMarquee + " render " + show.string() + " --frames " + frames +
                   " --start-ticks " + ticks + " --capture refreshes --png " + refs.string());
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    int status = -1;
    std::string errors;
    const std::string stream = headlessStream(
        kPlayer, windowsPath(show) + " --frames " + frames + " --start-ticks " + ticks, dir.path(),
        status, errors);
    ASSERT_EQ(status, 0) << errors;
    std::string error;
    const auto refreshes = parseStream(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    expectSameAsRender(refreshes, refs);
}

// The same shows as the Linux player's test plays.
INSTANTIATE_TEST_SUITE_P(Shows, HeadlessRefreshes, test::kHeadlessCases,
                         test::headlessCaseName);

// The same command line as the Linux player's (one table in src/live), from a prompt.
TEST(WindowsPlayer, TakesThePlayersCommandLineAndAnswersMistakesWithItsUsage) {
    TempDir dir;
    const auto exe = dir.path() / "ad.exe";
    const auto packed = runCommand(kMarquee + " pack --target windows -o " + exe.string());
    ASSERT_EQ(packed.status, 0) << packed.output;
    const struct {
        std::string args;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"--help", 0, {"Usage: ad.exe [SHOW] [options]", "--loop", "--about", "--volume 0-100"}},
        {"--version", 0, {"marquee " MARQUEE_VERSION " (Windows player)", "Copyright (c) 2027"}},
        {"--about", 0, {"show player for Windows", "mingw-w64", "SIL OPEN FONT LICENSE"}},
        {"--loud", 2, {"ad.exe: --loud: no such option", "Usage: ad.exe [SHOW] [options]"}},
        {"--mute --loop --fullscreen --volume 0 --headless --frames 1", 0, {"1 show frames"}},
    };
    for (const auto& c : cases) {
        stopWine();
        const auto r = runCommand(wineCommandPrefix() + windowsPath(exe) + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        for (const std::string& want : c.says) {
            EXPECT_NE(r.output.find(want), std::string::npos) << c.args << ": " << want << "\n"
                                                              << r.output;
        }
    }
}

bool desktopToolsPresent() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/import",
                             "/usr/bin/xdpyinfo", "/usr/bin/xwininfo"}) {
        if (access(tool, X_OK) != 0) {
            return false;
        }
    }
    return true;
}

// The window with `name` as its title, waited for up to 30 s (a Wine start may be slow).
std::string findWindow(const Xvfb& x, const std::string& name) {
    const auto found = runCommand(x.shell() +
                                  "timeout 30 xdotool search --sync --onlyvisible "
                                  "--name '^" +
                                  name + "$'");
    return found.status == 0 ? found.output.substr(0, found.output.find('\n')) : "";
}

std::vector<std::string> withDisplay(const Xvfb& x) {
    auto env = wineEnvironment();
    const auto display = x.env();
    env.insert(env.end(), display.begin(), display.end());
    return env;
}

// How much of a screenshot's picture area matches `ref`, as in the Linux window's test, and
// whether the rest of it is black.
double pictureMatch(const Image& shot, int x0, int y0, int w, int h, const Image& ref) {
    Image inner;
    inner.width = w;
    inner.height = h;
    inner.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        std::memcpy(&inner.rgb[static_cast<std::size_t>(y) * w * 3],
                    &shot.rgb[(static_cast<std::size_t>(y + y0) * shot.width + x0) * 3],
                    static_cast<std::size_t>(w) * 3);
    }
    return test::matchingShare(inner, ref);
}

bool blackRows(const Image& shot, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < shot.width; x += 4) {
            const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (p[0] > 8 || p[1] > 8 || p[2] > 8) {
                return false;
            }
        }
    }
    return true;
}

TEST(WindowsPlayer, TheWindowShowsAndPlaysTheShowAtFourByThreeAndEndsOnAKey) {
    if (!desktopToolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    TempDir dir;
    // Straight into the picture, as in the Linux window's test.
    auto image = builtInShow();
    image->textEffect = 0;
    image->openTransition = 0;
    const auto show = dir.path() / "test.show";
    writeShow(show, *image);
    // The show's mode-13h refreshes headless, the first `frames` of them.
    const auto refreshes = [&](int frames, const std::string& name, const std::string& more) {
        const auto refs = dir.path() / name;
        const auto rendered =
            runCommand(kMarquee + " render " + show.string() + " --frames " +
                       std::to_string(frames) + " --start-ticks 0 --png " + refs.string() + more);
        EXPECT_EQ(rendered.status, 0) << rendered.output;
        std::vector<Image> out;
        for (const auto& e : std::filesystem::directory_iterator(refs)) {
            auto ref = readPicture(e.path());
            EXPECT_TRUE(ref.has_value()) << e.path();
            if (ref && ref->width == 320) {
                out.push_back(std::move(*ref));
            }
        }
        return out;
    };
    // Enough to match a window's picture closely: the band is a small part of it. Not those
    // of the mode set and the closing fade, which a window not yet drawn would pass for.
    const auto refWav = dir.path() / "ref.wav";
    std::vector<Image> pictures = refreshes(300, "refs", " --wav " + refWav.string());
    std::erase_if(pictures, test::nearlyBlack);
    ASSERT_FALSE(pictures.empty());
    const auto best = [&](const Image& shot, int x0, int y0, int w, int h) {
        double share = 0.0;
        for (const Image& ref : pictures) {
            share = std::max(share, pictureMatch(shot, x0, y0, w, h, ref));
        }
        return share;
    };

    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const auto log = dir.path() / "output.txt";
    stopWine();
    const auto played = dir.path() / "played.wav";
    auto env = wineEnvironmentWithSound(dir.path(), played);
    const auto display = x.env();
    env.insert(env.end(), display.begin(), display.end());
    const auto launched = std::chrono::steady_clock::now();
    Child player({"/usr/bin/wine", kPlayer, windowsPath(show)}, env, dir.path(), -1, log);
    const std::string window = findWindow(x, "test.show");
    ASSERT_FALSE(window.empty()) << slurp(log);
    const std::string xenv = x.shell();
    const auto shotPath = dir.path() / "shot.png";
    // Screenshots of `what` (a window, or root) until `good` holds, for up to 20 seconds: a
    // Wine start under load may take a while.
    const auto shows = [&](const std::string& what, const auto& good) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::optional<Image> shot;
        while (std::chrono::steady_clock::now() < end) {
            if (runCommand(xenv + "import -window " + what + " " + shotPath.string()).status == 0) {
                shot = readPicture(shotPath);
                if (shot && good(*shot)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    };
    // Past the DOS screen and the mode set: the picture fills the 960 x 720 window.
    EXPECT_TRUE(shows(window, [&](const Image& shot) {
        return shot.width == 960 && shot.height == 720 && best(shot, 0, 0, 960, 720) > 0.98;
    })) << "the window does not show the show at 960 x 720";

    // F12: the monitor's picture as a PNG in the current folder, exactly one of the refreshes.
    ASSERT_EQ(runCommand(xenv + "xdotool mousemove --window " + window + " 100 100 key --window " +
                         window + " F12")
                  .status,
              0);
    // The player names the file once it is whole; before that it may exist half written.
    const auto saved = dir.path() / "marquee-0001.png";
    for (int i = 0; i < 200 && slurp(log).find("marquee: screenshot") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto screenshot = readPicture(saved);
    ASSERT_TRUE(screenshot.has_value()) << "no screenshot: " << slurp(log);
    // The player keeps to the wall clock, so by now its show has run no longer than the time
    // since it was started: the refreshes of that time (and a second more) hold the
    // screenshot's, however slowly Wine started.
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    const auto exact = refreshes(static_cast<int>((ran + 1.0) * 70.1), "exact", "");
    EXPECT_TRUE(std::any_of(exact.begin(), exact.end(),
                            [&](const Image& ref) {
                                return ref.width == screenshot->width &&
                                       ref.height == screenshot->height &&
                                       ref.rgb == screenshot->rgb;
                            }))
        << "the screenshot is none of the refreshes of the first " << ran + 1.0 << " s";

    // F11: fullscreen on the 1280 x 1024 screen, whose shape is not 4:3 either: the picture
    // keeps its shape, 1280 x 960 between black bars above and below.
    ASSERT_EQ(runCommand(xenv + "xdotool mousemove --window " + window + " 100 100 key --window " +
                         window + " F11")
                  .status,
              0);
    EXPECT_TRUE(shows("root", [&](const Image& shot) {
        return shot.width == 1280 && shot.height == 1024 && blackRows(shot, 0, 32) &&
               blackRows(shot, 992, 1024) && best(shot, 0, 32, 1280, 960) > 0.98;
    })) << "fullscreen is not the picture at 4:3 between bars";

    const auto typed = runCommand(xenv + "xdotool mousemove --window " + window +
                                  " 100 100 key --window " + window + " space");
    ASSERT_EQ(typed.status, 0) << typed.output;
    const auto status = player.wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the player did not end on the key";
    EXPECT_EQ(*status, 0) << slurp(log);
    EXPECT_EQ(slurp(log).find("no audio device"), std::string::npos) << slurp(log);

    // Through waveOut: the first note, at the frequency the recorder hears.
    const auto heard = wavSamples(played);
    const auto reference = wavSamples(refWav);
    ASSERT_FALSE(heard.empty()) << "nothing reached the audio device";
    const double expected = test::firstNoteHz(reference, 48000);
    ASSERT_GT(expected, 0.0);
    EXPECT_NEAR(test::firstNoteHz(heard, 48000), expected, expected * 0.02);
}

TEST(WindowsPlayer, AltF4EndsItAtOnceWithStatusZeroAndNoSoundDeviceMeansSilence) {
    if (!desktopToolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool, imagemagick and x11-utils (make setup installs them)";
    }
    TempDir dir;
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    stopWine();
    Child player({"/usr/bin/wine", kPlayer}, withDisplay(x), dir.path(), -1,
                 dir.path() / "output.txt");
    const std::string window = findWindow(x, "marquee");
    ASSERT_FALSE(window.empty()) << slurp(dir.path() / "output.txt");
    runCommand(x.shell() + "xdotool mousemove --window " + window + " 10 10 key --window " +
               window + " alt+F4");
    // The show is not unwound: no closing transition, no exit sequence.
    const auto status = player.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "Alt+F4 did not end the player";
    EXPECT_EQ(*status, 0);
    // No sound driver at all: one line says so, and the show ran silent.
    const std::string output = slurp(dir.path() / "output.txt");
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("no audio device"), std::string::npos) << output;
}

TEST(WindowsPlayer, APackedProgramPlaysItsOwnShowFromItsOwnScreenAndRefusesDamage) {
    TempDir dir;
    auto image = builtInShow();
    image->textEffect = 2;
    image->openTransition = 1;
    const auto show = dir.path() / "own.show";
    writeShow(show, *image);
    // A DOS screen of its own: a line of text in colour.
    std::string screen(4000, '\0');
    const std::string line = "C:\\ADS>own";
    for (std::size_t i = 0; i < 2000; ++i) {
        screen[2 * i] = i < line.size() ? line[i] : ' ';
        screen[2 * i + 1] = 0x1E;
    }
    const auto screenFile = dir.path() / "screen.bin";
    std::ofstream(screenFile, std::ios::binary) << screen;
    const auto exe = dir.path() / "own.exe";
    auto r = runCommand(kMarquee + " pack " + show.string() + " --target windows --text-screen " +
                        screenFile.string() + " -o " + exe.string());
    ASSERT_EQ(r.status, 0) << r.output;
    // What a Windows user receives stays within a megabyte, show and screen included.
    EXPECT_LE(std::filesystem::file_size(exe), 1u << 20);
    const auto refs = dir.path() / "refs";
    r = runCommand(kMarquee + " render " + show.string() + " --text-screen " + screenFile.string() +
                   " --frames 10 --start-ticks 99 --png " + refs.string());
    ASSERT_EQ(r.status, 0) << r.output;

    int status = -1;
    std::string errors;
    const std::string stream = headlessStream(windowsPath(exe), "--frames 10 --start-ticks 99",
                                              dir.path(), status, errors);
    ASSERT_EQ(status, 0) << errors;
    std::string error;
    const auto refreshes = parseStream(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    expectSameAsRender(refreshes, refs);

    // Changed, cut short or added to on its way: the program says which instead of playing
    // anything (never the built-in show).
    const std::string whole = slurp(exe);
    std::string changed = whole;
    changed[changed.size() - 5000] ^= 0x20;
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } copies[] = {
        {"damaged.exe", changed, "damaged: bytes of it changed after it was packed"},
        {"cut.exe", whole.substr(0, whole.size() - 60000), "incomplete: it is 60000 bytes shorter"},
        {"longer.exe", whole + std::string(70000, '\0'), "damaged: it is 70000 bytes longer"},
    };
    for (const auto& c : copies) {
        std::ofstream(dir.path() / c.name, std::ios::binary) << c.bytes;
        const std::string played =
            headlessStream(windowsPath(dir.path() / c.name), "", dir.path(), status, errors);
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_TRUE(played.empty()) << c.name;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.name << ": " << errors;
    }
    const auto damaged = dir.path() / "damaged.exe";

    // Started from the desktop, it says so in a message box.
    if (!desktopToolsPresent()) {
        return;
    }
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    stopWine();
    Child player({"/usr/bin/wine", damaged.string()}, withDisplay(x), dir.path(), -1,
                 dir.path() / "box.txt");
    const std::string box = findWindow(x, "marquee");
    ASSERT_FALSE(box.empty()) << "no message box";
    runCommand(x.shell() + "xdotool mousemove --window " + box + " 10 10 key --window " + box +
               " Return");
    const auto ended = player.wait(std::chrono::seconds(20));
    ASSERT_TRUE(ended.has_value()) << "the message box did not close";
    EXPECT_EQ(*ended, 1);
}

}  // namespace
}  // namespace marquee
