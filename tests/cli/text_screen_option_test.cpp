/*
 * Gives `render --text-screen` one ANSI file it can load and three paths it cannot, and expects
 * each refusal to exit with 1 and to print the path followed by the reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

TEST(RenderTextScreen, LoadsAnsiArtAndNamesTheFileItCannotRead) {
    TempDir dir;
    const auto art = dir.path() / "prompt.ans";
    // A `\x` escape takes in every hex digit that follows, and the `[` ends it here. Binary mode
    // keeps the \r\n as written.
    std::ofstream(art, std::ios::binary) << "\x1b[1;33mC:\\>\x1b[0mmarquee\r\n";
    const auto ok =
        runCommand(kMarquee + " render --frames 1 --start-ticks 0 --text-screen " + art.string());
    EXPECT_EQ(ok.status, 0) << ok.output;

    const auto bad = dir.path() / "bad.bin";
    // The length 4 is needed: without it the string would stop at the first zero byte and hold
    // only `PK`.
    std::ofstream(bad, std::ios::binary) << std::string("PK\0\0", 4);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {bad.string(), "is 00h"},
        {(dir.path() / "missing.ans").string(), "cannot read"},
        {dir.path().string(), "is a directory"},
    };
    for (const auto& c : cases) {
        const auto r = runCommand(kMarquee + " render --frames 1 --text-screen " + c.path);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_NE(r.output.find(c.path + ": "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace marquee
