/*
 * Runs the `tune` command on small tunes written to a temporary folder. A good tune is checked
 * twice over, by the length of its WAV and by reading its event list back with `parseEventList`,
 * so the writer and the parser of that list must agree. Faulty input is checked through a table of
 * arguments, each with its exit status and message, and no WAV may be left behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "author/event_list.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

// The temporary stream closes before the function returns, so a command started next sees the full
// text. Binary mode keeps line ends unchanged.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(TuneCommand, WritesTheWavAndTheEventList) {
    TempDir dir;
    write(dir.path() / "t.play", "T120 O3 A B > C\n");
    const auto r = runCommand(kMarquee + " tune " + (dir.path() / "t.play").string() + " --wav " +
                              (dir.path() / "t.wav").string() + " --events " +
                              (dir.path() / "t.txt").string());
    ASSERT_EQ(r.status, 0) << r.output;
    // The timer runs at about 18.2 ticks a second, so half a second, one beat at T120, is about 9
    // ticks; three notes make 27.
    EXPECT_NE(r.output.find("3 events, 27 timer ticks"), std::string::npos) << r.output;
    // 48 kHz, 16 bits: one tick before the first note, 27 ticks of tune.
    EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(dir.path() / "t.wav") - 44) / 2,
                28 * 65536.0 / 1193182.0 * 48000, 2);
    std::ifstream in(dir.path() / "t.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto list =
        parseEventList({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // These two stop the test on failure, because the checks below index the third event.
    ASSERT_TRUE(list.errors.empty());
    ASSERT_EQ(list.events.size(), 3u);
    // The tune starts in octave 3 and `>` moves up one before the last note, so that C is in
    // octave 4; C itself is pitch 1.
    EXPECT_EQ(list.events[2].octave, 4);
    EXPECT_EQ(list.events[2].pitch, 1);
}

TEST(TuneCommand, ReportsFaultsAndWritesNothing) {
    TempDir dir;
    // The first line is valid, so the fault must be placed at the start of the second: 2:1.
    write(dir.path() / "bad.play", "C D\nE# F\n");
    // The text is a valid note, which leaves the file's extension as the only reason to refuse it.
    write(dir.path() / "tune.xyz", "C");
    const std::string wav = (dir.path() / "out.wav").string();
    struct Case {
        std::string args;
        // 1 when a tune cannot be read or used, 2 when the options themselves are wrong.
        int status;
        std::string says;
    } cases[] = {
        {(dir.path() / "bad.play").string() + " --wav " + wav, 1,
         (dir.path() / "bad.play").string() + ":2:1: error: E# is not a note"},
        {(dir.path() / "tune.xyz").string() + " --wav " + wav, 1, "unknown kind of tune"},
        {(dir.path() / "none.play").string() + " --wav " + wav, 1, "cannot read"},
        {(dir.path() / "bad.play").string() + " --track 1", 2, "MIDI files only"},
        {(dir.path() / "bad.play").string() + " --channel 17", 2, "17"},
    };
    for (const Case& c : cases) {
        const auto r = runCommand(kMarquee + " tune " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // Every row that asks for a WAV names this same path, so it is checked after each run and
        // not once at the end.
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
    const auto help = runCommand(kMarquee + " tune --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--wav"), std::string::npos);
}

}  // namespace
}  // namespace marquee
