// An author's first steps: `marquee new` writes a show folder that builds, checks clean and
// plays under `run --watch` as it is; `check` tells errors from warnings; `help` is the
// reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "author/default_palette.h"
#include "author/picture.h"
#include "cli/watched_show.h"
#include "layout/dac.h"
#include "support/photo.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

using test::slurp;

using test::writeText;

TEST(NewShow, AFreshFolderBuildsChecksCleanAndPlaysUnderWatch) {
    TempDir dir;
    // The parent `shows` does not exist yet either, so `new` has to make the whole path, not just
    // its last folder.
    const auto show = dir.path() / "shows" / "first";
    auto r = runCommand(kMarquee + " new " + show.string());
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* f :
         {"show.toml", "script.txt", "picture.png", "font.psf", "tune.play", "README.md"}) {
        EXPECT_FALSE(slurp(show / f).empty()) << f;
    }
    const std::string manifest = (show / "show.toml").string();
    // Run before any build, on the folder exactly as `new` left it. With --strict a single warning
    // would give status 1.
    r = runCommand(kMarquee + " check --strict " + manifest);
    EXPECT_EQ(r.status, 0) << r.output;
    // The whole output is compared, not searched, so one extra line of any kind fails here.
    EXPECT_EQ(r.output, manifest + ": no problems found\n");
    r = runCommand(kMarquee + " build " + manifest);
    ASSERT_EQ(r.status, 0) << r.output;
    // With no -o, the image lands beside the manifest under the manifest's own stem: show.toml
    // gives show.show. The size is exact because a show image has one fixed length.
    EXPECT_EQ(slurp(show / "show.show").size(), 128474u);

    // The watcher prints its messages to this scratch file instead of the terminal.
    std::FILE* report = std::tmpfile();
    cli::WatchedShow watch(show / "show.toml", report);
    const auto image = watch.first();
    // Closed before the assertion, since a failed ASSERT returns from the test and would leave the
    // file open. The watcher still holds the pointer, so it must not be polled after this.
    std::fclose(report);
    ASSERT_TRUE(image);
    // The watcher's image must match the built file byte for byte. The explicit length matters:
    // without it the string would end at the first zero byte of the image.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->bytes()), 128474u),
              slurp(show / "show.show"));
}

// A photo dropped over the starter's picture: the script's colours and the cycling keep
// their entries, so no picture pixel takes a colour that cycles or that the text is drawn in,
// and check speaks only of what the photo no longer has (a sea, stars, hills).
TEST(NewShow, APhotoOverTheStartersPictureKeepsTheScriptsColours) {
    TempDir dir;
    const auto show = dir.path() / "show";
    ASSERT_EQ(runCommand(kMarquee + " new " + show.string()).status, 0);
    const std::string manifest = (show / "show.toml").string();
    ASSERT_EQ(
        runCommand(kMarquee + " build " + manifest + " -o " + (dir.path() / "drawn.show").string())
            .status,
        0);
    const std::string drawn = slurp(dir.path() / "drawn.show");
    std::string error;
    ASSERT_TRUE(test::writePhoto(show / "picture.png", 320, 200, error)) << error;
    auto r = runCommand(kMarquee + " check " + manifest);
    EXPECT_EQ(r.status, 0) << r.output;
    std::size_t warnings = 0;
    for (std::size_t at = 0; (at = r.output.find(": warning: ", at)) != std::string::npos; ++at) {
        ++warnings;
        const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_TRUE(line.find("the cycling shows nothing") != std::string::npos ||
                    line.find("the text passes behind nothing") != std::string::npos)
            << line;
    }
    EXPECT_EQ(warnings, 3u) << r.output;
    r = runCommand(kMarquee + " build " + manifest);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string built = slurp(show / "show.show");
    ASSERT_EQ(built.size(), 128474u);
    constexpr std::size_t kPalette = 0xF8DA;
    constexpr std::size_t kPixels = 0xFBDA;
    auto kept = [](unsigned e) { return (e >= 14 && e <= 63) || (e >= 128 && e <= 143); };
    for (unsigned e = 0; e < 256; ++e) {
        if (kept(e)) {
            EXPECT_EQ(built.substr(kPalette + e * 3, 3), drawn.substr(kPalette + e * 3, 3)) << e;
        }
    }
    for (std::size_t i = 0; i < 64000; ++i) {
        ASSERT_FALSE(kept(static_cast<unsigned char>(built[kPixels + i]))) << "pixel " << i;
    }
}

// The starter's palette.png is its picture's palette, and the default palette kept entries
// take without palette.from is the same.
TEST(NewShow, ThePaletteCopyAndTheDefaultPaletteAreThePicturesPalette) {
    for (const char* file : {"picture.png", "palette.png"}) {
        const std::string bytes =
            slurp(std::filesystem::path(MARQUEE_SOURCE_DIR) / "data/new" / file);
        std::string error;
        const auto decoded = decodePicture(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
        ASSERT_TRUE(decoded && decoded->indexed) << file << ": " << error;
        for (std::size_t i = 0; i < 768; ++i) {
            ASSERT_EQ(dacFrom8(decoded->palette8[i]), defaultPalette()[i]) << file << " " << i / 3;
        }
    }
}

TEST(NewShow, RefusesAFolderThatHoldsAnything) {
    TempDir dir;
    const auto d = dir.path();
    writeText(d / "notes.txt", "mine");
    auto r = runCommand(kMarquee + " new " + d.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not empty"), std::string::npos) << r.output;
    // A refusal has to come before the first write: the author's file keeps its text and no
    // show.toml appears next to it.
    EXPECT_EQ(slurp(d / "notes.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(d / "show.toml"));
    // A path that names a file gets a message of its own, not the one for a folder in use.
    r = runCommand(kMarquee + " new " + (d / "notes.txt").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not a folder"), std::string::npos) << r.output;
    // What counts is the content, not the existence: an empty folder that is already there is
    // accepted.
    std::filesystem::create_directory(d / "empty");
    EXPECT_EQ(runCommand(kMarquee + " new " + (d / "empty").string()).status, 0);
}

// Warnings tell what will not show and do not fail a check, unless it is strict; errors do.
TEST(NewShow, CheckFailsOnErrorsAndOnWarningsOnlyWhenStrict) {
    TempDir dir;
    const auto d = dir.path();
    const std::string manifest = (d / "show.toml").string();
    writeText(d / "show.toml", "script = \"script.txt\"\n");
    writeText(d / "script.txt", "Nobody sees this");  // no font, no picture: invisible
    auto r = runCommand(kMarquee + " check " + manifest);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: font 3 has no glyphs"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(manifest + ": 1 warning"), std::string::npos) << r.output;
    // The same files as above with the same single warning; only the flag turns status 0 into 1.
    EXPECT_EQ(runCommand(kMarquee + " check --strict " + manifest).status, 1);
    // A build repeats the warning but still succeeds, as a plain check does.
    r = runCommand(kMarquee + " build " + manifest);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: font 3 has no glyphs"), std::string::npos) << r.output;
    writeText(d / "script.txt", "Nobody sees this[END]\nnor this");
    r = runCommand(kMarquee + " check " + manifest);
    EXPECT_NE(r.output.find(
                  "script.txt:2:1: warning: the text after the end marker [END] is never shown"),
              std::string::npos)
        << r.output;
    // The error alone gives status 1 here, without --strict, and the summary line counts errors
    // and warnings separately.
    writeText(d / "script.txt", "[Tf 9]Nobody sees this");
    r = runCommand(kMarquee + " check " + manifest);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(manifest + ": 1 error, 1 warning"), std::string::npos) << r.output;
}

TEST(NewShow, HelpGivesTheReferenceAndEachCommandsOptions) {
    struct Case {
        const char* args;
        int status;
        // A piece of text that must occur somewhere in the output; a command with two things to
        // show takes two rows, as `help` does.
        const char* says;
    };
    // An unknown topic exits with 2, the status for a wrong command line, while asking for help in
    // any valid way exits with 0.
    const Case cases[] = {
        {"help script", 0, "[Cc channel,first entry,last entry,mode,delay]"},
        {"help fields", 0, "bandY\n    offset 8C1Dh, size u16, valid 0-166, stored 80"},
        {"help build", 0, "--allow-invalid"},
        {"help", 0, "marquee help script"},
        {"help", 0, "Subcommands:"},
        {"help nothing", 2, "no help on 'nothing'"},
        {"new --help", 0, "Usage"},
    };
    for (const Case& c : cases) {
        const auto r = runCommand(kMarquee + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

}  // namespace
}  // namespace marquee
