// What every command shares: the version line, one table of exit statuses, and "-" for
// standard input and output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

using test::slurp;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

TEST(Conventions, VersionNamesTheReleaseAndTheCommit) {
    const auto r = runCommand(kMarquee + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(
        r.output, std::regex("marquee " MARQUEE_VERSION " \\((g[0-9a-f]{7,}|unknown)\\)\n"
                             "Copyright \\(c\\) 2027 the marquee developers\\.\n"
                             "marquee is free software under the MIT licence[^]*\n")))
        << r.output;
}

TEST(Conventions, TheCommitIsUnknownOutsideAGitCheckoutOfTheSource) {
    TempDir dir;
    const std::string script = std::string(MARQUEE_SOURCE_DIR) + "/cmake/Version.cmake";
    const auto versionFrom = [&](const std::filesystem::path& source) {
        const auto out = dir.path() / "version.cpp";
        std::filesystem::remove(out);
        const auto r = runCommand("cmake -DSOURCE_DIR=" + source.string() +
                                  " -DVERSION=9.8.7 -DOUTPUT=" + out.string() + " -P " + script);
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string text = slurp(out);
        const auto at = text.find("\"marquee ");
        return at == std::string::npos ? text
                                       : text.substr(at + 1, text.find('"', at + 1) - at - 1);
    };
    // A plain folder, and a tarball unpacked inside some other repository.
    std::filesystem::create_directories(dir.path() / "repo/unpacked");
    EXPECT_EQ(versionFrom(dir.path() / "repo/unpacked"), "marquee 9.8.7 (unknown)");
    if (runCommand("git init -q " + (dir.path() / "repo").string() + " && git -C " +
                   (dir.path() / "repo").string() +
                   " -c user.name=t -c user.email=t@t commit -q --allow-empty -m t")
            .status == 0) {
        EXPECT_EQ(versionFrom(dir.path() / "repo/unpacked"), "marquee 9.8.7 (unknown)");
        EXPECT_TRUE(std::regex_match(versionFrom(dir.path() / "repo"),
                                     std::regex("marquee 9\\.8\\.7 \\(g[0-9a-f]{7,}\\)")));
    }
}

// One status for each kind of ending, the same in every command.
TEST(Conventions, ExitStatusesAreTheSameInEveryCommand) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.show").string();
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"--help", 0},
        {"--version", 0},
        {"render --help", 0},
        {"pack --help", 0},
        // Usage errors, whichever part of the command line is wrong.
        {"frob", 2},
        {"--frob", 2},
        {"render --frob", 2},
        {"render --frames 0", 2},
        {"render --frames many", 2},
        {"render --capture frames", 2},
        {"render --from 5 --to 1", 2},
        {"render --png -", 2},
        {"render --gif - --wav -", 2},
        {"render - --text-screen -", 2},
        {"run - --text-screen -", 2},
        {"run --volume 101", 2},
        {"run --watch", 2},
        {"tune", 2},
        {"tune x.play --channel 17", 2},
        {"tune x.play --format wave", 2},
        {"tune - --wav - --events -", 2},
        {"build", 2},
        {"build -", 2},
        {"check", 2},
        {"check a.show b.show", 2},
        {"unpack", 2},
        {"unpack -o -", 2},
        {"pack", 2},
        {"sheet", 2},
        {"sheet --strip 49 -o x.png", 2},
        // Failures of the work itself.
        {"render " + missing, 1},
        {"check " + missing, 1},
        {"unpack " + missing + " -o " + dir.path().string(), 1},
        {"pack " + missing + " -o " + (dir.path() / "p").string(), 1},
        {"sheet " + missing + " -o " + (dir.path() / "s.png").string(), 1},
        {"tune " + (dir.path() / "missing.play").string(), 1},
        {"build " + (dir.path() / "missing.toml").string(), 1},
        {"run " + missing, 1},
    };
    for (const auto& c : cases) {
        const auto r = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + kMarquee + " " + c.args +
                                  " </dev/null");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        if (c.status == 2) {
            // The message names the command and where its help is.
            EXPECT_NE(r.output.find("--help' for more information"), std::string::npos)
                << c.args << "\n"
                << r.output;
        }
    }
}

TEST(Conventions, DashIsStandardInputAndOutputAndSummariesStayOutOfTheOutput) {
    TempDir dir;
    const auto d = dir.path();
    // Spooled outputs go through the temporary directory: it must be empty at the end.
    std::filesystem::create_directories(d / "tmp");
    const std::string cd = "cd " + d.string() + " && TMPDIR=" + (d / "tmp").string() + " ";
    ASSERT_EQ(runCommand(cd + kMarquee + " unpack -o src").status, 0);
    ASSERT_EQ(runCommand(cd + kMarquee + " build src/show.toml -o ref.show").status, 0);

    // A manifest on standard input names its files from the current directory.
    // (In a subshell: runCommand adds its own 2>&1 after the command line.)
    auto r = runCommand("(cd " + (d / "src").string() + " && " + kMarquee +
                        " build - -o - <show.toml >../piped.show 2>../summary.txt)");
    ASSERT_EQ(r.status, 0) << r.output << slurp(d / "summary.txt");
    EXPECT_TRUE(slurp(d / "piped.show") == slurp(d / "ref.show"));
    EXPECT_NE(slurp(d / "summary.txt").find("<stdout>: 128474 bytes"), std::string::npos);
    // /dev/stdout is standard output too: the image alone goes there.
    r = runCommand("(" + cd + kMarquee +
                   " build src/show.toml -o /dev/stdout >dev.show 2>/dev/null)");
    EXPECT_TRUE(slurp(d / "dev.show") == slurp(d / "ref.show"));

    // A show from standard input; a WAV into a pipe, its sizes filled in all the same.
    r = runCommand("(" + cd + kMarquee + " render - --frames 5 --start-ticks 0 --wav - <ref.show " +
                   "2>/dev/null | cat >piped.wav)");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string wav = slurp(d / "piped.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    r = runCommand(cd + kMarquee + " render --frames 5 --start-ticks 0 --wav file.wav");
    EXPECT_TRUE(slurp(d / "file.wav") == wav);

    r = runCommand(cd + kMarquee + " check - <ref.show");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("<stdin>: no problems found"), std::string::npos) << r.output;

    r = runCommand("(" + cd + kMarquee + " tune --format events - --events - <src/tune.txt " +
                   "2>/dev/null >events.txt)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(slurp(d / "events.txt"), slurp(d / "src/tune.txt"));

    // A packed program on standard output is the same program; a device given as the output
    // is written into and keeps its mode.
    struct stat before {};
    ASSERT_EQ(stat("/dev/null", &before), 0);
    // (Both from standard input, which names no show: the window title is marquee's own.)
    ASSERT_EQ(runCommand(cd + kMarquee + " pack - -o packed <ref.show").status, 0);
    ASSERT_EQ(runCommand("(" + cd + kMarquee + " pack - -o - <ref.show >piped-packed 2>/dev/null)")
                  .status,
              0);
    ASSERT_EQ(runCommand(cd + kMarquee + " pack ref.show -o /dev/null").status, 0);
    EXPECT_TRUE(slurp(d / "piped-packed") == slurp(d / "packed"));
    struct stat after {};
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(stat((d / "packed").c_str(), &after), 0);
    EXPECT_TRUE(after.st_mode & S_IXUSR);

    EXPECT_FALSE(std::filesystem::exists(d / "-"));
    EXPECT_TRUE(std::filesystem::is_empty(d / "tmp"));
}

TEST(Conventions, BinaryOutputIsNotWrittenToATerminal) {
    if (runCommand("command -v script").status != 0) {
        GTEST_SKIP() << "needs script(1) from bsdutils for a terminal";
    }
    TempDir dir;
    std::ofstream(dir.path() / "t.play") << "CDE";
    // Under script(1) the standard output is a terminal.
    const auto onTerminal = [&](const std::string& args) {
        return runCommand("cd " + dir.path().string() + " && script -qec '" + kMarquee + " " +
                          args + "' /dev/null");
    };
    for (const char* args : {"build show.toml -o -", "pack -o -", "render --gif -",
                             "tune t.play --wav -", "sheet -o -"}) {
        const auto r = onTerminal(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("is a terminal"), std::string::npos) << args << "\n" << r.output;
    }
    // Text is for reading there.
    const auto r = onTerminal("tune t.play --events -");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("# octave pitch articulation duration"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace marquee
