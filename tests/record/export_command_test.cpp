#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

// Counts entries of any name, so a forgotten temporary file shows up as well as a half-written
// output. It does not look into subdirectories.
std::size_t entries(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

// A stand-in for ffmpeg, put first on PATH.
std::filesystem::path fakeFfmpeg(const std::filesystem::path& dir, const std::string& script) {
    std::filesystem::create_directories(dir);
    const auto path = dir / "ffmpeg";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // and no longer open for writing when it is run.
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // The directory is returned, not the script, because callers put it into PATH.
    return dir;
}

TEST(ExportCommand, FailuresNameTheCauseAndLeaveNoFiles) {
    TempDir dir;
    const auto out = dir.path() / "out";
    std::filesystem::create_directories(out);
    const std::string outputs = " --gif " + (out / "a.gif").string() + " --wav " +
                                (out / "a.wav").string() + " --mp4 " + (out / "a.mp4").string() +
                                " --mkv " + (out / "a.mkv").string() + " --framemd5 " +
                                (out / "a.framemd5").string();
    const auto empty = dir.path() / "empty";
    std::filesystem::create_directories(empty);
    const auto failing = fakeFfmpeg(
        dir.path() / "failing", "cat >/dev/null; echo \"Unknown encoder 'libx264'\" >&2; exit 1");
    struct Case {
        const char* name;
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {"no ffmpeg", "PATH=" + empty.string() + " " + kMarquee + " render --frames 5" + outputs,
         "install the Debian package ffmpeg"},
        {"ffmpeg fails",
         "PATH=" + failing.string() + ":$PATH " + kMarquee + " render --frames 5" + outputs,
         "ffmpeg failed with status 1: Unknown encoder 'libx264'"},
        {"nothing in the stretch", kMarquee + " render --frames 5 --from 1000" + outputs,
         "nothing to export"},
        {"--to before --from", kMarquee + " render --from 3 --to 2" + outputs, "--to"},
        {"a master of two sizes",
         kMarquee + " render --frames 5 --from 0 --mkv " + (out / "a.mkv").string() +
             " --framemd5 " + (out / "a.framemd5").string(),
         "changes from 720x400 to 320x200 at"},
        {"checksums without a master", kMarquee + " render --framemd5 " + (out / "a").string(),
         "give --mkv too"},
        {"unwritable GIF", kMarquee + " render --frames 5 --gif " + (out / "no" / "a.gif").string(),
         (out / "no" / "a.gif").string()},
    };
    for (const Case& c : cases) {
        const auto r = runCommand(c.command);
        EXPECT_NE(r.status, 0) << c.name;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
        EXPECT_EQ(entries(out), 0u) << c.name;
    }
    EXPECT_NE(runCommand(kMarquee + " render --gif x.gif --scale 0").status, 0);
    EXPECT_NE(runCommand(kMarquee + " render --mp4 x.mp4 --fps 500").status, 0);
}

// An interrupt in the middle of an export leaves nothing behind: ffmpeg here interrupts
// marquee itself once frames arrive, while every output is half-written.
TEST(ExportCommand, AnInterruptedExportLeavesNoFiles) {
    TempDir dir;
    const auto out = dir.path() / "out";
    std::filesystem::create_directories(out);
    const auto interrupting = fakeFfmpeg(
        dir.path() / "bin", "head -c 1000000 >/dev/null; kill -INT $PPID; cat >/dev/null");
    const auto r =
        runCommand("PATH=" + interrupting.string() + ":$PATH " + kMarquee +
                   " render --frames 350 --gif " + (out / "a.gif").string() + " --wav " +
                   (out / "a.wav").string() + " --mp4 " + (out / "a.mp4").string() + " --mkv " +
                   (out / "a.mkv").string() + " --framemd5 " + (out / "a.framemd5").string());
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("show frames"), std::string::npos) << r.output;
    EXPECT_EQ(entries(out), 0u);
}

// Runs marquee with standard error on a terminal; returns what the terminal received.
std::string runOnTerminal(const std::vector<std::string>& args) {
    int master = -1;
    // The child gets the new terminal as its standard input, output and error, so the parent reads
    // both output streams through master.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // execv needs a null pointer after the last argument. The other pointers borrow from args,
        // which the child still has until the program is replaced.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and buffered output that the
        // child copied from the test process.
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reading ends with an error once the child has closed the terminal.
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    // Collects the child so that no zombie stays. Its status is dropped, as callers judge the text
    // alone.
    waitpid(pid, nullptr, 0);
    return text;
}

TEST(ExportCommand, ProgressGoesToATerminalOnly) {
    TempDir dir;
    const std::string gif = (dir.path() / "a.gif").string();
    const std::string onTerminal =
        runOnTerminal({kMarquee, "render", "--frames", "40", "--start-ticks", "0", "--gif", gif});
    // The pieces are looked for one by one because the numbers between them vary from run to run.
    EXPECT_NE(onTerminal.find("render: "), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find(" frames, "), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find("s emulated, "), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find("x real time"), std::string::npos) << onTerminal;
    // The same export without a terminal has to drop the progress text but keep the closing
    // message.
    const auto piped = runCommand(kMarquee + " render --frames 40 --start-ticks 0 --gif " + gif);
    ASSERT_EQ(piped.status, 0) << piped.output;
    EXPECT_EQ(piped.output.find("real time"), std::string::npos) << piped.output;
    EXPECT_NE(piped.output.find("exported "), std::string::npos) << piped.output;
}

}  // namespace
}  // namespace marquee
