// The Linux player as a receiver gets it from `marquee pack`: the oldest glibc it asks for,
// its headless refreshes against marquee's own render, its command line, and its window.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "files/atomic_file.h"
#include "show/builtin_show.h"
#include "support/desktop.h"
#include "support/refresh_stream.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::slurp;
using test::TempDir;
using test::writeText;

const std::string kMarquee = test::marqueeBinary();

// Packs the built-in show (changed by `change`) from a manifest-less show file into `dir`/ad.
std::string packShow(const std::filesystem::path& dir, const ShowImage& image,
                     std::string* summary = nullptr) {
    std::string error;
    EXPECT_TRUE(writeFileAtomically(dir / "case.show", image.bytes(), kShowImageBytes, error))
        << error;
    const auto r = runCommand(kMarquee + " pack " + (dir / "case.show").string() + " -o " +
                              (dir / "ad").string());
    EXPECT_EQ(r.status, 0) << r.output;
    if (summary) {
        *summary = r.output;
    }
    return (dir / "ad").string();
}

ShowImage builtInShow() {
    ShowImage image;
    copyBuiltinShow(image);
    return image;
}

// Version numbers compared part by part: 2.4 < 2.17 < 2.34.
std::vector<int> versionParts(const std::string& v) {
    std::vector<int> out;
    std::istringstream in(v);
    std::string part;
    while (std::getline(in, part, '.')) {
        out.push_back(std::stoi(part));
    }
    return out;
}

TEST(LinuxPlayer, AsksForNoGlibcNewerThanTheFloorPackNames) {
    TempDir dir;
    std::string summary;
    const std::string ad = packShow(dir.path(), builtInShow(), &summary);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("it needs glibc ([0-9.]+) or later")))
        << summary;
    const std::string floor = m[1];
    const auto r = runCommand("objdump -T " + ad);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::regex version("GLIBC_([0-9.]+)");
    bool reached = false;
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), version);
         it != std::sregex_iterator(); ++it) {
        const std::string v = (*it)[1];
        EXPECT_LE(versionParts(v), versionParts(floor))
            << "asks for GLIBC_" << v << ", above " << floor;
        reached = reached || v == floor;
    }
    // The floor is the newest it asks for, not a guess.
    EXPECT_TRUE(reached) << floor;
}

using test::HeadlessCase;

class LinuxPlayerRefreshes : public ::testing::TestWithParam<HeadlessCase> {};

TEST_P(LinuxPlayerRefreshes, AreMarqueesRenderByteForByte) {
    const HeadlessCase& c = GetParam();
    TempDir dir;
    ShowImage image = builtInShow();
    test::applyHeadlessCase(c, image);
    const std::string ad = packShow(dir.path(), image);
    const std::string args =
        " --frames " + std::to_string(c.frames) + " --start-ticks " + std::to_string(c.startTicks);
    const auto refs = dir.path() / "refs";
    const auto rendered = runCommand(kMarquee + " render " + (dir.path() / "case.show").string() +
                                     args + " --capture refreshes --png " + refs.string());
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    int status = -1;
    std::string errors;
    const std::string stream =
        test::captureOutput(ad + " --headless --capture -" + args, dir.path(), status, errors);
    ASSERT_EQ(status, 0) << errors;
    std::string error;
    const auto refreshes = test::parseStream(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    test::expectSameAsRender(refreshes, refs);
}

// The same shows as the Windows player's test plays.
INSTANTIATE_TEST_SUITE_P(Shows, LinuxPlayerRefreshes, test::kHeadlessCases,
                         test::headlessCaseName);

TEST(LinuxPlayer, TakesThePlayersCommandLineAndAnswersMistakesWithItsUsage) {
    TempDir dir;
    const std::string ad = packShow(dir.path(), builtInShow());
    writeText(dir.path() / "show.toml", "script = \"script.txt\"\n");
    const struct {
        std::string args;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"--help", 0, {"Usage: ad [SHOW] [options]", "--loop", "--about", "--volume 0-100"}},
        {"--version", 0, {"marquee " MARQUEE_VERSION " (Linux player)\nCopyright (c) 2027"}},
        {"--about", 0, {"show player for Linux", "SDL2", "SIL OPEN FONT LICENSE"}},
        {"--loud", 2, {"ad: --loud: no such option\n\n", "Usage: ad [SHOW] [options]"}},
        {"--volume 101", 2, {"--volume: 101 is not a whole number from 0 to 100", "Usage:"}},
        // The authoring tool's commands are not the player's.
        {"render --frames 2", 2, {"--frames goes with --headless", "Usage:"}},
        {"--mute --loop --fullscreen --volume 0 --headless --frames 1", 0, {"1 show frames"}},
        {(dir.path() / "missing.show").string() + " --headless", 1, {"missing.show"}},
        {(dir.path() / "show.toml").string() + " --headless", 1, {"a manifest is built"}},
    };
    for (const auto& c : cases) {
        const auto r = runCommand(ad + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        for (const std::string& want : c.says) {
            EXPECT_NE(r.output.find(want), std::string::npos) << c.args << ": " << want << "\n"
                                                              << r.output;
        }
        // Only the player's options, never the tool's.
        EXPECT_EQ(r.output.find("--watch"), std::string::npos) << c.args;
    }
}

// The glibc version of a root, as its package database has it ("2.31"); empty when unknown.
std::string rootGlibc(const std::filesystem::path& root) {
    const std::string status = slurp(root / "var/lib/dpkg/status");
    const auto at = status.find("Package: libc6\n");
    if (at == std::string::npos) {
        return "";
    }
    std::smatch m;
    const std::string rest = status.substr(at, status.find("\n\n", at) - at);
    return std::regex_search(rest, m, std::regex("\nVersion: ([0-9]+\\.[0-9]+)")) ? m[1].str() : "";
}

class LinuxPlayerRoots : public ::testing::TestWithParam<const char*> {};

// The player on a receiver's machine: a minimal Debian with SDL2 and nothing else installed,
// its refreshes those marquee renders here. The roots are made beforehand (they need the
// network): tools/player-root SUITE.
TEST_P(LinuxPlayerRoots, PlaysAsMarqueeRendersOnAMachineWithOnlySdl2) {
    const std::string suite = GetParam();
    const std::string tool = MARQUEE_SOURCE_DIR "/tools/player-root";
    const auto where = runCommand(tool + " path " + suite);
    if (where.status != 0) {
        GTEST_SKIP() << "no " << suite << " root: make it with tools/player-root " << suite;
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "running in a root needs root";
    }
    if (MARQUEE_SANITIZED) {
        GTEST_SKIP() << "a sanitizer build's player needs the sanitizers' runtimes, which a "
                        "receiver's machine has not got";
    }
    TempDir dir;
    std::string summary;
    const std::string ad = packShow(dir.path(), builtInShow(), &summary);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("glibc ([0-9.]+) or later"))) << summary;
    const std::string floor = m[1];
    const std::string glibc = rootGlibc(where.output.substr(0, where.output.find('\n')));
    if (glibc.empty() || versionParts(glibc) < versionParts(floor)) {
        GTEST_SKIP()
            << suite << " has glibc " << glibc << ", this build's player needs " << floor
            << " (build it in an older root: cmake -DMARQUEE_PLAYER_ROOT=$(tools/player-root "
               "build bullseye))";
    }
    const std::string args = " --headless --frames 30 --start-ticks 0";
    const auto refs = dir.path() / "refs";
    const auto rendered =
        runCommand(kMarquee + " render " + (dir.path() / "case.show").string() +
                   " --frames 30 --start-ticks 0 --capture refreshes --png " + refs.string());
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    int status = -1;
    std::string errors;
    const std::string stream =
        test::captureOutput(tool + " run " + suite + " " + ad + " /tmp/ad" + args + " --capture -",
                            dir.path(), status, errors);
    ASSERT_EQ(status, 0) << errors;
    std::string error;
    const auto refreshes = test::parseStream(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    test::expectSameAsRender(refreshes, refs);
}

// Debian 11, 12 and 13.
INSTANTIATE_TEST_SUITE_P(Debian, LinuxPlayerRoots,
                         ::testing::Values("bullseye", "bookworm", "trixie"),
                         [](const ::testing::TestParamInfo<const char*>& c) {
                             return std::string(c.param);
                         });

bool desktopToolsPresent() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xdpyinfo"}) {
        if (access(tool, X_OK) != 0) {
            return false;
        }
    }
    return true;
}

TEST(LinuxPlayer, TheWindowIsTitledByTheShowTakesAScreenshotAndEndsOnAKey) {
    if (!desktopToolsPresent()) {
        GTEST_SKIP() << "needs xvfb, xdotool and x11-utils (make setup installs them)";
    }
    TempDir dir;
    const auto d = dir.path();
    std::filesystem::create_directory(d / "Sunset Beach");
    writeText(d / "Sunset Beach/script.txt", "Sunset [Tc 40] Beach\n");
    writeText(d / "Sunset Beach/show.toml", "script = \"script.txt\"\n");
    const auto r = runCommand(kMarquee + " pack '" + (d / "Sunset Beach/show.toml").string() +
                              "' -o " + (d / "ad").string());
    ASSERT_EQ(r.status, 0) << r.output;
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const auto log = d / "output.txt";
    // In a sanitizer build, SDL's use of D-Bus leaks what the window test lets pass too.
    std::ofstream(d / "lsan.supp") << "leak:libdbus-1.so\n";
    auto env = x.env();
    env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + (d / "lsan.supp").string());
    test::Child player({(d / "ad").string(), "--mute"}, env, d, -1, log);
    const std::string xenv = x.shell();
    const auto found =
        runCommand(xenv + "timeout 20 xdotool search --sync --onlyvisible --name '^Sunset Beach$'");
    ASSERT_EQ(found.status, 0) << found.output << slurp(log);
    const std::string window = found.output.substr(0, found.output.find('\n'));
    // F12: a PNG of its own making, which an ordinary reader reads back at the monitor's size.
    ASSERT_EQ(runCommand(xenv + "xdotool mousemove --window " + window + " 100 100 key --window " +
                         window + " F12")
                  .status,
              0);
    for (int i = 0; i < 200 && slurp(log).find("marquee: screenshot") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto shot = test::readPicture(d / "marquee-0001.png");
    ASSERT_TRUE(shot.has_value()) << slurp(log);
    EXPECT_TRUE((shot->width == 720 && shot->height == 400) ||
                (shot->width == 320 && shot->height == 200))
        << shot->width << "x" << shot->height;
    ASSERT_EQ(runCommand(xenv + "xdotool mousemove --window " + window + " 100 100 key --window " +
                         window + " space")
                  .status,
              0);
    const auto status = player.wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the player did not end on the key";
    EXPECT_EQ(*status, 0) << slurp(log);
}

// Where the show's own code (its logic and the emulated PC, which run only once it plays) lies
// in the player file, from the link map: [start, end) file offsets.
std::vector<std::pair<std::uint64_t, std::uint64_t>> showCodeIn(const std::string& player) {
    // Objects as the build names them, or numbered by the list a root build compiles.
    std::vector<std::string> rootSources;
    std::istringstream list(slurp(player + ".sources"));
    for (std::string line; std::getline(list, line);) {
        rootSources.push_back(line);
    }
    const std::regex showSource("/src/(show|scroll|palette|transitions|tune|platform)/");
    const auto isShowCode = [&](const std::string& object) {
        std::smatch m;
        if (std::regex_search(object, m, std::regex(R"(obj/(\d+)\.o$)"))) {
            const std::size_t n = std::stoul(m[1]);
            return n >= 1 && n <= rootSources.size() &&
                   std::regex_search(rootSources[n - 1], showSource);
        }
        return object.find("libmarquee_core.a(") != std::string::npos ||
               object.find("libmarquee_platform.a(") != std::string::npos;
    };
    // The file offset of .text, for its addresses.
    const auto headers = runCommand("objdump -h " + player);
    std::smatch t;
    const std::string h = headers.output;
    EXPECT_TRUE(std::regex_search(h, t,
                                  std::regex(R"(\.text\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))")))
        << h;
    const std::uint64_t textSize = std::stoull(t[1], nullptr, 16);
    const std::uint64_t textVma = std::stoull(t[2], nullptr, 16);
    const std::uint64_t textOffset = std::stoull(t[3], nullptr, 16);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    std::istringstream map(slurp(player + ".map"));
    const std::regex entry(R"(^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$)");
    std::string section;
    for (std::string line; std::getline(map, line);) {
        if (line.rfind(" .text", 0) == 0) {
            // Not what runs before main: the static constructors (the sanitizers' among them).
            if (line.rfind(" .text.startup", 0) == 0 || line.find("_sub_I") != std::string::npos) {
                section.clear();
                continue;
            }
            section = line;
            std::istringstream words(line);
            std::string name;
            words >> name;
            const std::string rest = line.substr(line.find(name) + name.size());
            if (rest.find_first_not_of(' ') == std::string::npos) {
                continue;  // its address and object on the next line
            }
            line = rest;
        } else if (section.empty()) {
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, entry) && isShowCode(m[3])) {
            const std::uint64_t at = std::stoull(m[1], nullptr, 16);
            const std::uint64_t size = std::stoull(m[2], nullptr, 16);
            if (size >= 16 && at >= textVma && at + size <= textVma + textSize) {
                out.emplace_back(at - textVma + textOffset, at - textVma + textOffset + size);
            }
        }
        section.clear();
    }
    return out;
}

// A packed program checks its whole file before it runs: a bit changed in the code of the show
// it would play, or a copy cut short or added to, is named as such, and nothing plays.
TEST(LinuxPlayer, ADamagedCopySaysSoBeforeItRunsAnyOfItsShow) {
    TempDir dir;
    const std::string ad = packShow(dir.path(), builtInShow());
    const std::string whole = slurp(ad);
    const auto code = showCodeIn(MARQUEE_LINUX_PLAYER);
    std::uint64_t codeBytes = 0;
    for (const auto& [from, to] : code) {
        codeBytes += to - from;
    }
    ASSERT_GE(codeBytes, 4096u) << "the link map names no show code";

    const auto run = [&](const std::string& bytes) {
        writeText(ad, bytes);
        return runCommand(ad + " --headless --frames 2");
    };
    // Thirty single bits, spread over the show's code. (A sanitizer build's objects each
    // carry the sanitizers' constructors, which run before main.)
    for (int i = 0; i < (MARQUEE_SANITIZED ? 0 : 30); ++i) {
        std::uint64_t at = codeBytes * (2 * i + 1) / 60;
        std::size_t range = 0;
        while (at >= code[range].second - code[range].first) {
            at -= code[range].second - code[range].first;
            ++range;
        }
        std::string flipped = whole;
        flipped[code[range].first + at] ^= 0x10;
        const auto r = run(flipped);
        EXPECT_EQ(r.status, 1) << "offset " << code[range].first + at << "\n" << r.output;
        EXPECT_NE(r.output.find("ad: this program is damaged: bytes of it changed after it was "
                                "packed"),
                  std::string::npos)
            << r.output;
    }
    const struct {
        std::string bytes;
        std::string says;
    } cases[] = {
        {whole.substr(0, whole.size() - 17), "ad: this program is incomplete: it is 17 bytes shorter"},
        {whole.substr(0, whole.size() - 60000), "incomplete: it is 60000 bytes shorter"},
        {whole + std::string(5000, 'x'), "damaged: it is 5000 bytes longer than when it was packed"},
        {whole + "\n", "damaged: it is 1 byte longer"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.bytes);
        EXPECT_EQ(r.status, 1) << c.says << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("; ask for a fresh copy."), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("show frames"), std::string::npos) << r.output;
    }
    // Before anything else: its help and version too.
    const auto help = runCommand(ad + " --help");
    EXPECT_EQ(help.status, 1) << help.output;
    EXPECT_EQ(help.output.find("Usage:"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace marquee
