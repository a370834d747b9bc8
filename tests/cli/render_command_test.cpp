#include <gtest/gtest.h>

#include <fstream>

#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

TEST(RenderCommand, CapturesEveryFrameAndTheOpeningAndClosing) {
    TempDir dir;
    // Frame captures are numbered from 1 in six digits, so 70 frames end at frame-000070.png and
    // 000071 must be absent. The opening and closing pictures have names of their own and are not
    // part of the 70.
    const auto r = runCommand(kMarquee + " render --frames 70 --capture frames --png " +
                              dir.path().string() + " --start-ticks 0");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("70 show frames"), std::string::npos) << r.output;
    for (const char* name : {"frame-000001.png", "frame-000070.png", "opened.png", "closed.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame-000071.png"));
}

TEST(RenderCommand, RecordsRefreshesAndTheSpeaker) {
    TempDir dir;
    const auto wav = dir.path() / "out.wav";
    // Without --capture the pictures are one per refresh and are named refresh-*, not frame-*.
    const auto r = runCommand(kMarquee + " render --frames 5 --png " + (dir.path() / "r").string() +
                              " --wav " + wav.string() + " --start-ticks 0");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "r" / "refresh-000001.png"));
    ASSERT_TRUE(std::filesystem::exists(wav));
    // A plain PCM WAV header takes 44 bytes, so anything beyond that means samples were written.
    EXPECT_GT(std::filesystem::file_size(wav), 44u);
    // The number of refreshes is not fixed here: the files in the folder are counted and the
    // printed total must agree with them.
    std::size_t refreshes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "r")) {
        // `rfind` with position 0 matches only at the start of the name, and the comparison adds 1
        // for a match and 0 otherwise.
        refreshes += e.path().filename().string().rfind("refresh-", 0) == 0;
    }
    EXPECT_NE(r.output.find(std::to_string(refreshes) + " refreshes"), std::string::npos)
        << r.output;
}

// --to ends what --wav, --gif and --mp4 export, never the PNG captures: the manual page's render
// examples that capture PNGs do so with --frames, and each writes what its line says.
TEST(RenderCommand, ToLeavesPngCapturesAloneAndTheManualsExamplesSaySo) {
    TempDir dir;
    auto pngs = [](const std::filesystem::path& folder) {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            n += e.path().extension() == ".png";
        }
        return n;
    };
    const std::string base = kMarquee + " render --frames 35 --start-ticks 0 --png ";
    auto r = runCommand(base + (dir.path() / "all").string());
    ASSERT_EQ(r.status, 0) << r.output;
    r = runCommand(base + (dir.path() / "to").string() + " --to 1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(pngs(dir.path() / "to"), pngs(dir.path() / "all"));

    std::ifstream man(std::filesystem::path(MARQUEE_SOURCE_DIR) / "dist/man/marquee.1");
    std::size_t tried = 0;
    for (std::string line; std::getline(man, line);) {
        const std::string example = ".Dl $ marquee render ";
        if (line.rfind(example, 0) != 0 || line.find("--mp4") != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(line);
        const std::string args = line.substr(example.size());
        EXPECT_FALSE(args.find("--png") != std::string::npos &&
                     args.find("--to") != std::string::npos)
            << "--to does not shorten PNG captures";
        const auto ran = runCommand("cd " + dir.path().string() + " && " + kMarquee + " render " +
                                    args + " --start-ticks 0");
        EXPECT_EQ(ran.status, 0) << ran.output;
        ++tried;
    }
    EXPECT_GE(tried, 2u);
}

TEST(RenderCommand, RejectsShowFilesItCannotUse) {
    TempDir dir;
    const auto small = dir.path() / "small.show";
    std::ofstream(small) << "not a show";
    struct Case {
        std::string path;
        std::string message;
    };
    // The files a show is made from are named for what they are, with the way to a show; a
    // photo larger than any show too.
    std::string photo = "\xFF\xD8\xFF\xE0";
    photo.resize(300000, '\x11');
    const struct {
        const char* name;
        std::string bytes;
    } madeFrom[] = {
        {"picture.png", "\x89PNG\r\n\x1a\n...."},
        {"photo.jpg", photo},
        {"tune.mid", "MThd\0\0\0\x06"},
    };
    for (const auto& m : madeFrom) {
        test::writeText(dir.path() / m.name, m.bytes);
    }
    const Case cases[] = {
        {small.string(), "has 10 bytes, a show image has exactly 128474"},
        {(dir.path() / "missing.show").string(), "cannot read"},
        {dir.path().string(), "is a directory"},
        {(dir.path() / "picture.png").string(),
         "picture.png: a PNG picture, not a show; a show is built from a manifest that names it "
         "(`picture = \"picture.png\"` in SHOW.toml) and is run as `marquee run SHOW.toml`; "
         "`marquee new DIR` writes a manifest to start from"},
        {(dir.path() / "photo.jpg").string(), "photo.jpg: a JPEG picture, not a show"},
        {(dir.path() / "tune.mid").string(),
         "a MIDI tune, not a show; a show is built from a "
         "manifest that names it (`tune = \"tune.mid\"`"},
    };
    for (const auto& c : cases) {
        const auto r = runCommand(kMarquee + " render " + c.path);
        EXPECT_NE(r.status, 0) << c.path;
        EXPECT_NE(r.output.find(c.path), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(RenderCommand, BadArgumentsAndUnwritableOutputsFailCleanly) {
    TempDir dir;
    EXPECT_NE(runCommand(kMarquee + " render --frames 0").status, 0);
    EXPECT_NE(runCommand(kMarquee + " render --capture sometimes --png x").status, 0);
    // A regular file used as a folder: nothing can be created below it, whatever the user's
    // permissions, so the write fails even for root.
    const auto blocked = dir.path() / "file";
    std::ofstream(blocked) << "x";
    const auto r =
        runCommand(kMarquee + " render --frames 2 --wav " + (blocked / "out.wav").string());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("out.wav"), std::string::npos) << r.output;
    // No half-written file is left beside a failed output.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    // The one file is the blocking `file` made above.
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace marquee
