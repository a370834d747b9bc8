// The authoring commands as a user runs them: build, check, unpack and pack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/photo.h"
#include "support/refresh_stream.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

// Commands are built by appending arguments to this path. runCommand joins standard error to
// standard output, so messages and summaries alike are looked for in output.
const std::string kMarquee = test::marqueeBinary();

using test::slurp;

using test::writeText;

TEST(AuthorCommands, UnpackThenBuildIsByteIdenticalFromTheCommandLine) {
    TempDir dir;
    const auto d = dir.path();
    // With no show named, unpack takes the built-in one.
    ASSERT_EQ(runCommand(kMarquee + " unpack -o " + (d / "one").string()).status, 0);
    auto r = runCommand(kMarquee + " build " + (d / "one/show.toml").string() + " -o " +
                        (d / "a.show").string());
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(
        runCommand(kMarquee + " unpack " + (d / "a.show").string() + " -o " + (d / "two").string())
            .status,
        0);
    r = runCommand(kMarquee + " build " + (d / "two/show.toml").string() + " -o " +
                   (d / "b.show").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(slurp(d / "a.show").size(), 128474u);
    EXPECT_EQ(slurp(d / "a.show"), slurp(d / "b.show"));
    // Two shows could agree although their unpacked sources differ, so the sources are compared as
    // well.
    for (const char* f : {"show.toml", "picture.png", "script.txt", "tune.txt", "font3.psf"}) {
        EXPECT_EQ(slurp(d / "one" / f), slurp(d / "two" / f)) << f;
    }
    // The built-in show itself is clean.
    r = runCommand(kMarquee + " check " + (d / "a.show").string());
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(AuthorCommands, AFailedBuildLeavesTheOldShowAsItWas) {
    TempDir dir;
    const auto d = dir.path();
    writeText(d / "show.toml", "bandY = 50\n");
    // Without -o the show is written beside the manifest under the manifest's name, here
    // show.show.
    ASSERT_EQ(runCommand(kMarquee + " build " + (d / "show.toml").string()).status, 0);
    const std::string before = slurp(d / "show.show");
    ASSERT_EQ(before.size(), 128474u);
    writeText(d / "show.toml", "bandY = 60\nscript = \"nowhere.txt\"\n");
    const auto r = runCommand(kMarquee + " build " + (d / "show.toml").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("show.toml:2:10: error: script: "), std::string::npos) << r.output;
    EXPECT_EQ(slurp(d / "show.show"), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d)) {
        ++entries;
    }
    // The two entries are show.toml and show.show.
    EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

TEST(AuthorCommands, CheckPrintsEachScriptMistakeAtItsLineAndColumn) {
    TempDir dir;
    const auto d = dir.path();
    writeText(d / "script.txt", "Welcome!\n[Tf 9] big [Tc 1,2]\n[Pc 1,2] [b] [Tq 1]\n[M 1]\n");
    writeText(d / "show.toml", "script = \"script.txt\"\nbounceMode = 0\nbandBottom = 170\n");
    const auto r = runCommand(kMarquee + " check " + (d / "show.toml").string());
    EXPECT_EQ(r.status, 1);
    const std::string s = (d / "script.txt").string();
    const std::string m = (d / "show.toml").string();
    // Each message is searched for by itself, so their order in the output does not matter.
    for (const std::string& want : {
             m + ":3:14: error: bandBottom: 170 lets a moving band leave the screen (at most 167)",
             s + ":2:1: error: [Tf]: font 9 is outside 0-7",
             s + ":2:17: error: [Tc] takes 1 number; more follow, and '2' is taken as its closing "
                 "']'",
             s + ":3:8: error: [Pc] takes 4 numbers, it has 2",
             s + ":3:10: warning: '[b' is not a command",
             s + ":3:14: error: '[Tq' is not a command",
             s + ":4:1: error: [M]: musicOn: the tune is switched on but has no events",
         }) {
        EXPECT_NE(r.output.find(want), std::string::npos) << want << "\nin:\n" << r.output;
    }
    writeText(d / "script.txt", "All fine [Tc 15] here\n");
    writeText(d / "show.toml", "script = \"script.txt\"\n");
    // The same folder passes once both files are corrected, so the earlier status came from their
    // contents.
    EXPECT_EQ(runCommand(kMarquee + " check " + (d / "show.toml").string()).status, 0);
}

// What `check` rejects, `build` refuses, printing the same messages; allowed through, the show
// is written and the messages are printed all the same.
TEST(AuthorCommands, BuildRefusesAScriptCheckRejectsAndPrintsWhy) {
    TempDir dir;
    const auto d = dir.path();
    // A number that is too long is reported where the number stands, column 5. Numbers that can be
    // read but are out of range are reported at the bracket that opens the command: 11, 17, 24 and
    // 39.
    writeText(d / "script.txt", "[Tc 99999][Ts 9][Tf 99][Cc 99,1,2,3,4][Pr 0,0]Hi\n");
    writeText(d / "show.toml", "script = \"script.txt\"\n");
    const std::string s = (d / "script.txt").string();
    const std::string wants[] = {
        s + ":1:5: error: the number '99999' is longer than 4 characters",
        s + ":1:11: error: [Ts]: speed 9 is outside 0-3",
        s + ":1:17: error: [Tf]: font 99 is outside 0-7",
        s + ":1:24: error: [Cc]: channel 99 is outside 0-15",
        s + ":1:39: error: [Pr]: count 0 is outside 1-256",
    };
    const auto checked = runCommand(kMarquee + " check " + (d / "show.toml").string());
    EXPECT_EQ(checked.status, 1);
    const auto refused = runCommand(kMarquee + " build " + (d / "show.toml").string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("no show written"), std::string::npos) << refused.output;
    // No show existed before, so a refused build must not create one either.
    EXPECT_FALSE(std::filesystem::exists(d / "show.show"));
    const auto allowed =
        runCommand(kMarquee + " build --allow-invalid " + (d / "show.toml").string());
    EXPECT_EQ(allowed.status, 0) << allowed.output;
    EXPECT_EQ(slurp(d / "show.show").size(), 128474u);
    for (const auto* r : {&checked, &refused, &allowed}) {
        for (const std::string& want : wants) {
            EXPECT_NE(r->output.find(want), std::string::npos) << want << "\nin:\n" << r->output;
        }
    }
}

// The packed program's headless refreshes against `marquee render` of the same show.
void expectPlaysAsRendered(const std::string& program, const std::string& renderArgs,
                           const std::string& frames, const std::filesystem::path& dir) {
    const auto refs = dir / "refs";
    std::filesystem::remove_all(refs);
    const auto rendered = runCommand(kMarquee + " render " + renderArgs + " --frames " + frames +
                                     " --start-ticks 0 --capture refreshes --png " + refs.string());
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    int status = -1;
    std::string errors;
    const std::string stream = test::captureOutput(
        program + " --headless --frames " + frames + " --start-ticks 0 --capture -", dir, status,
        errors);
    ASSERT_EQ(status, 0) << errors;
    std::string error;
    const auto refreshes = test::parseStream(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    test::expectSameAsRender(refreshes, refs);
}

TEST(AuthorCommands, APackedProgramCopiedElsewhereCarriesItsShow) {
    TempDir dir;
    const auto d = dir.path();
    std::filesystem::create_directory(d / "Sunset Beach");
    const auto manifest = d / "Sunset Beach/show.toml";
    writeText(d / "Sunset Beach/script.txt", "Packed show [Tc 40] in colour\n");
    writeText(manifest, "script = \"script.txt\"\nopenTransition = 0\n");
    ASSERT_EQ(
        runCommand(kMarquee + " build '" + manifest.string() + "' -o " + (d / "show.show").string())
            .status,
        0);
    auto r = runCommand(kMarquee + " pack '" + manifest.string() + "' -o " + (d / "ad").string());
    ASSERT_EQ(r.status, 0) << r.output;
    // Handed to other people: the player and its show, without the authoring tool (a
    // sanitizer build's instrumented player is large whatever is left out).
    if (!MARQUEE_SANITIZED) {
        EXPECT_LE(std::filesystem::file_size(d / "ad"), 1536u << 10);
    }
    EXPECT_NE(r.output.find("it needs glibc"), std::string::npos) << r.output;
    std::filesystem::create_directory(d / "elsewhere");
    std::filesystem::copy_file(d / "ad", d / "elsewhere/ad");
    std::filesystem::permissions(d / "elsewhere/ad", std::filesystem::perms::owner_all);
    std::filesystem::remove(d / "ad");
    const std::string packed = (d / "elsewhere/ad").string();
    // Its own show, refresh for refresh as marquee renders it.
    expectPlaysAsRendered(packed, (d / "show.show").string(), "40", d);
    // Its help is the player's, not the tool's.
    r = runCommand(packed + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Usage: ad [SHOW] [options]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("render"), std::string::npos) << r.output;
    // marquee unpacks it, and packs it again as it was, its title (the manifest's folder)
    // and all.
    const std::string whole = slurp(packed);
    EXPECT_NE(whole.find("Sunset BeachMARQUEE-NAME-v1\n"), std::string::npos);
    ASSERT_EQ(runCommand(kMarquee + " unpack " + packed + " -o " + (d / "u").string()).status, 0);
    ASSERT_EQ(runCommand(kMarquee + " build " + (d / "u/show.toml").string() + " -o " +
                         (d / "u.show").string())
                  .status,
              0);
    EXPECT_EQ(slurp(d / "u.show"), slurp(d / "show.show"));
    ASSERT_EQ(runCommand(kMarquee + " pack " + packed + " -o " + (d / "again").string()).status, 0);
    EXPECT_TRUE(slurp(d / "again") == whole);
    // A damaged copy is refused at start, never swapped for the built-in one: a byte changed,
    // a byte added, bytes missing (a cut-off download); and by marquee too.
    std::string changed = whole;
    changed[changed.size() - 30] ^= 0x7F;
    const struct {
        std::string bytes;
        std::string says;
    } damaged[] = {
        {changed, "this program is damaged: bytes of it changed after it was packed"},
        {whole + '\n', "this program is damaged: it is 1 byte longer than when it was packed"},
        {whole.substr(0, whole.size() - 1), "this program is incomplete: it is 1 byte shorter"},
        {whole.substr(0, whole.size() - 60000), "this program is incomplete: it is 60000 bytes"},
    };
    for (const auto& c : damaged) {
        writeText(packed, c.bytes);
        for (const std::string& cmd :
             {packed + " --headless --frames 2", packed + " --mute",
              kMarquee + " unpack " + packed + " -o " + (d / "v").string()}) {
            r = runCommand(cmd);
            EXPECT_EQ(r.status, 1) << cmd;
            EXPECT_NE(r.output.find(c.says), std::string::npos) << cmd << r.output;
        }
        EXPECT_FALSE(std::filesystem::exists(d / "v"));
    }
}

// Building a show someone else wrote must not copy the builder's own files into it.
TEST(AuthorCommands, EveryCommandRefusesManifestFilesOutsideTheFolderUnlessAllowed) {
    TempDir dir;
    const auto d = dir.path();
    std::filesystem::create_directory(d / "show");
    // The file lies beside the show folder, one level above the manifest, so the manifest can
    // reach it only through "..".
    writeText(d / "secret.txt", "SECRET");
    const std::string m = (d / "show/show.toml").string();
    const std::string out = (d / "out").string();
    writeText(m, "script = \"../secret.txt\"\n");
    for (const std::string& cmd :
         {" build " + m + " -o " + out, " check " + m, " render " + m + " --frames 1",
          " unpack " + m + " -o " + out, " pack " + m + " -o " + out, " run " + m,
          " sheet " + m + " -o " + out}) {
        // The trace puts the command line into every failure message of this pass, since the
        // checks are the same for all commands.
        SCOPED_TRACE(cmd);
        const auto r = runCommand(kMarquee + cmd);
        EXPECT_EQ(r.status, 1) << r.output;
        // The path is shown as the folder joined with the manifest's own text, so ".." stays
        // visible and is not resolved.
        EXPECT_NE(r.output.find(m + ":1:10: error: script: " + (d / "show/../secret.txt").string() +
                                ": leads outside the manifest's folder"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(std::filesystem::exists(out));
        // The error may name the file but must not quote what is in it.
        EXPECT_EQ(r.output.find("SECRET"), std::string::npos);
    }
    // Said explicitly, it is read.
    auto r = runCommand(kMarquee + " build --allow-outside-files " + m + " -o " + out);
    ASSERT_EQ(r.status, 0) << r.output;
    // The file holds only SECRET; the [END] after it is added when the script goes into the show.
    EXPECT_NE(slurp(out).find("SECRET[END]"), std::string::npos);
    EXPECT_EQ(runCommand(kMarquee + " check --allow-outside-files " + m).status, 0);
    // A raw font, an absolute path: refused at its own key.
    const std::string secret = (d / "secret.txt").string();
    // Column 5 is the opening brace, so the error marks the whole font entry and not the file
    // string within it. The output gets a new name because the allowed build has already written
    // to out.
    writeText(m, "[fonts]\n3 = { file = \"" + secret + "\", height = 16 }\n");
    r = runCommand(kMarquee + " build " + m + " -o " + out + ".2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(m + ":2:5: error: fonts.3: " + secret + ": an absolute path"),
              std::string::npos)
        << r.output;
}

// A file that is not there is said to be missing, at its key, whichever way the manifest is
// named; only a file that exists outside the folder is refused as outside.
TEST(AuthorCommands, AMissingFileIsReportedAsMissingHoweverTheManifestIsNamed) {
    TempDir dir;
    const auto d = dir.path();
    namespace fs = std::filesystem;
    fs::create_directory(d / "show");
    fs::create_directory_symlink("show", d / "link");
    writeText(d / "outside.psf", "not the show's");
    fs::create_symlink("../nowhere.play", d / "show/dangling.play");
    writeText(d / "show/locked.psf", "");
    fs::permissions(d / "show/locked.psf", fs::perms::none);
    // As root every file can be read: the unreadable kind then says nothing.
    const bool canLock = geteuid() != 0;
    writeText(d / "show/show.toml",
              "picture = \"pics/picture.png\"\nscript = \"scirpt.txt\"\ntune = "
              "\"dangling.play\"\n[fonts]\n3 = \"locked.psf\"\n4 = \"../outside.psf\"\n");
    const struct {
        const char* kind;
        const char* at;  // after "show.toml:"
        const char* says;
    } kinds[] = {
        {"in a folder that is not there",
         "1:11: error: picture: ", "pics/picture.png: cannot read: No such file or directory"},
        {"misspelt", "2:10: error: script: ", "scirpt.txt: cannot read: No such file or directory"},
        {"a link to nothing outside",
         "3:8: error: tune: ", "dangling.play: cannot read: No such file or directory"},
        {"unreadable", "5:5: error: fonts.3: ", "locked.psf: cannot read: Permission denied"},
        {"there, outside",
         "6:5: error: fonts.4: ", "../outside.psf: leads outside the manifest's folder"},
    };
    const std::string absolute = (d / "show/show.toml").string();
    const struct {
        const char* way;
        fs::path from;  // the folder the command runs in
        std::string manifest;
    } ways[] = {
        {"from its folder", d / "show", "show.toml"},
        {"as ./", d / "show", "./show.toml"},
        {"from the parent", d, "show/show.toml"},
        {"absolute", "/", absolute},
        {"through a linked folder", d, "link/show.toml"},
        {"from inside a linked folder", d / "link", "show.toml"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const auto r =
            runCommand("cd '" + w.from.string() + "' && " + kMarquee + " check " + w.manifest);
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string folder = fs::path(w.manifest).parent_path().string();
        for (const auto& k : kinds) {
            if (!canLock && std::string_view(k.kind) == "unreadable") {
                continue;
            }
            const std::string line =
                w.manifest + ":" + k.at + (folder.empty() ? "" : folder + "/") + k.says;
            EXPECT_NE(r.output.find(line), std::string::npos) << k.kind << ": " << r.output;
        }
        // Only the file that is there is refused as outside, with the way to lift it.
        std::size_t refusals = 0;
        for (std::size_t at = 0;
             (at = r.output.find("--allow-outside-files", at)) != std::string::npos; ++at) {
            ++refusals;
        }
        EXPECT_EQ(refusals, 1u) << r.output;
    }
}

// The manifest's textScreen is the DOS screen every command starts its show from, unless the
// command line names another; unpack writes it back, and a broken one is an error at its key.
TEST(AuthorCommands, TheManifestsTextScreenIsWhereRenderPackAndUnpackStart) {
    TempDir dir;
    const auto d = dir.path();
    auto screenOf = [](const char* word, char colour) {
        std::string screen(4000, '\0');
        for (std::size_t i = 0; i < 2000; ++i) {
            screen[2 * i] = word[i % std::strlen(word)];
            screen[2 * i + 1] = colour;
        }
        return screen;
    };
    writeText(d / "screen.bin", screenOf("MANIFEST ", 0x1E));
    writeText(d / "other.bin", screenOf("OPTION ", 0x4F));
    const std::string m = (d / "show.toml").string();
    writeText(m, "textScreen = \"screen.bin\"\n");
    const std::string plain = (d / "plain.toml").string();
    writeText(plain, "bandY = 80\n");
    // The first refresh of a render: the DOS screen the show starts from.
    auto firstRefresh = [&](const std::string& program, const std::string& args, const char* out) {
        const auto r = runCommand(program + " render " + args +
                                  " --frames 2 --start-ticks 0 --png " + (d / out).string());
        EXPECT_EQ(r.status, 0) << args << ": " << r.output;
        return slurp(d / out / "refresh-000001.png");
    };
    const std::string named = firstRefresh(kMarquee, m, "m");
    ASSERT_NE(named, "");
    EXPECT_EQ(named,
              firstRefresh(kMarquee, plain + " --text-screen " + (d / "screen.bin").string(), "o"));
    EXPECT_NE(named, firstRefresh(kMarquee, plain, "p"));
    const std::string option =
        firstRefresh(kMarquee, m + " --text-screen " + (d / "other.bin").string(), "q");
    EXPECT_NE(option, named) << "the command line's screen wins";

    auto r = runCommand(kMarquee + " pack " + m + " -o " + (d / "ad").string());
    ASSERT_EQ(r.status, 0) << r.output;
    expectPlaysAsRendered((d / "ad").string(), m, "2", d);

    r = runCommand(kMarquee + " unpack " + m + " -o " + (d / "u").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(slurp(d / "u/screen.bin"), slurp(d / "screen.bin"));
    EXPECT_NE(slurp(d / "u/show.toml").find("textScreen = \"screen.bin\"\n"), std::string::npos)
        << slurp(d / "u/show.toml");
    EXPECT_EQ(firstRefresh(kMarquee, (d / "u/show.toml").string(), "s"), named);

    const struct {
        const char* file;
        std::string bytes;
        const char* says;
    } broken[] = {
        {"missing.ans", "", "show.toml:1:14: error: textScreen: "},
        {"nul.ans", std::string("A\0B", 3),
         "show.toml:1:14: error: textScreen: nul.ans: byte 1 is 00h"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.file);
        if (!b.bytes.empty()) {
            writeText(d / b.file, b.bytes);
        }
        writeText(m, std::string("textScreen = \"") + b.file + "\"\n");
        r = runCommand(kMarquee + " check " + m);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(b.says), std::string::npos) << r.output;
    }
}

TEST(AuthorCommands, APackedProgramStartsFromItsPackedScreenAndPacksAgainAsItWas) {
    TempDir dir;
    const auto d = dir.path();
    std::string screen(4000, '\0');
    for (std::size_t i = 0; i < 2000; ++i) {
        screen[2 * i] = "PACKED "[i % 7];
        screen[2 * i + 1] = 0x4E;
    }
    writeText(d / "screen.bin", screen);
    auto r = runCommand(kMarquee + " pack --text-screen " + (d / "screen.bin").string() + " -o " +
                        (d / "ad").string());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string packed = (d / "ad").string();
    // From the packed DOS screen on, as --text-screen gives it.
    expectPlaysAsRendered(packed, "--text-screen " + (d / "screen.bin").string(), "2", d);
    // Packing it again carries the same screen: the same program, byte for byte.
    r = runCommand(kMarquee + " pack " + packed + " -o " + (d / "again").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(slurp(d / "again") == slurp(d / "ad"));
    // A damaged screen is refused like any damage to the program.
    std::string bytes = slurp(d / "ad");
    bytes[bytes.size() - 24 - 128474 - 24 - 24 - 100] ^= 0x01;
    writeText(d / "bad", bytes);
    std::filesystem::permissions(d / "bad", std::filesystem::perms::owner_all);
    r = runCommand((d / "bad").string() + " --headless --frames 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("this program is damaged"), std::string::npos) << r.output;
}

TEST(AuthorCommands, PackForWindowsWritesTheCarriedPlayerOrSaysItHasNone) {
    TempDir dir;
    const auto exe = dir.path() / "ad.exe";
    const auto r = runCommand(kMarquee + " pack --target windows -o " + exe.string());
#if defined(MARQUEE_HAS_WINDOWS_PLAYER)
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string bytes = slurp(exe);
    ASSERT_GT(bytes.size(), 128474u);
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    EXPECT_EQ(bytes.substr(bytes.size() - 48, 16), "MARQUEE-SHOW-v1\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 24, 16), "MARQUEE-SEAL-v1\n");
    // Without the ending Windows looks for, a note says so.
    const auto bare =
        runCommand(kMarquee + " pack --target windows -o " + (dir.path() / "ad").string());
    EXPECT_EQ(bare.status, 0);
    EXPECT_NE(bare.output.find(".exe"), std::string::npos) << bare.output;
#else
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("without the Windows player"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("mingw-w64"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(exe));
#endif
}

TEST(AuthorCommands, EveryAuthoringCommandHasHelp) {
    for (const char* cmd : {"build", "check", "unpack", "pack", "sheet"}) {
        const auto r = runCommand(kMarquee + " " + cmd + " --help");
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_NE(r.output.find("Usage"), std::string::npos) << cmd << r.output;
    }
}

// The same files build the same show, whatever lies beside them: an earlier show of another
// palette where the default output goes, other outputs, standard output. Kept entries without
// palette.from take the default palette's colours, and the build says so.
TEST(AuthorCommands, TheSameFilesBuildTheSameShowWhateverOutputsLieBeside) {
    TempDir dir;
    const auto d = dir.path();
    namespace fs = std::filesystem;
    fs::create_directories(d / "show/sub");
    std::string error;
    ASSERT_TRUE(test::writePhoto(d / "show/photo.png", 320, 200, error)) << error;
    writeText(d / "show/script.txt", "[Tf 0][Tc 14]Yellow [Tc 15]and white ");
    const std::string m = (d / "show/show.toml").string();
    writeText(m, "picture = \"photo.png\"\nscript = \"script.txt\"\npalette.keep = [0, 14, 15]\n");
    auto r = runCommand(kMarquee + " build " + m + " -o " + (d / "first.show").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("show.toml:3:16: warning: palette.keep: entries 0, 14-15 take their "
                            "colours from the default palette"),
              std::string::npos)
        << r.output;
    const std::string first = slurp(d / "first.show");
    ASSERT_EQ(first.size(), 128474u);
    // Yellow and white, as the default palette has them (the text screen's 14 and 15).
    constexpr std::size_t kPalette = 0xF8DA;
    EXPECT_EQ(first.substr(kPalette + 14 * 3, 6), std::string("\x3f\x3f\x15\x3f\x3f\x3f"));

    // Another show where `build` writes by default, with other colours in 14 and 15.
    std::string other = first;
    other.replace(kPalette + 14 * 3, 6, std::string(6, '\x07'));
    writeText(d / "show/show.show", other);
    const std::string outputs[] = {"show/show.show", "a.show", "show/sub/b.show", "show/show.show"};
    for (const std::string& out : outputs) {
        SCOPED_TRACE(out);
        r = runCommand(kMarquee + " build " + m +
                       (out == "show/show.show" ? "" : " -o " + (d / out).string()));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(slurp(d / out), first);
    }
    r = runCommand("(" + kMarquee + " build " + m + " -o - > " + (d / "piped.show").string() + ")");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(slurp(d / "piped.show"), first);

    // A kept entry with no colour anywhere ends black: the build says so, and check says of the
    // built show that its text is black in an entry the picture never uses.
    writeText(d / "show/script.txt", "[Tf 0][Tc 200]Unseen ");
    writeText(m, "picture = \"photo.png\"\nscript = \"script.txt\"\npalette.keep = [200]\n");
    r = runCommand(kMarquee + " build " + m + " -o " + (d / "black.show").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("show.toml:3:16: warning: palette.keep: entry 200 ends black"),
              std::string::npos)
        << r.output;
    for (const std::string& checked : {m, (d / "black.show").string()}) {
        r = runCommand(kMarquee + " check " + checked);
        EXPECT_NE(r.output.find("warning: the text is drawn in colour 200, black, which no pixel "
                                "of the picture uses"),
                  std::string::npos)
            << r.output;
    }
}

// A show that flashes the whole screen is a warning of `check` and of `build` (which writes the
// show all the same) naming what makes it, and an error with --strict; the same show flashing
// slowly is none.
TEST(AuthorCommands, CheckAndBuildWarnOfAShowThatFlashes) {
    struct Case {
        const char* name;
        std::string script;
        std::string warning;  // empty: none
    };
    std::string toggles;
    for (int i = 0; i < 4; ++i) {
        toggles += "[Pc 0,63,63,63][Sw 5][Pc 0,0,0,0][Sw 5]";
    }
    const Case cases[] = {
        {"a cycling channel switching entry 0 between white and black", "[Cc 0,0,1,0,2]",
         "made by palette cycling channel 0 (entries 0-1, cycleDelay 2)"},
        {"colour commands switching entry 0", toggles, "script.txt:1:28 [Pc 0,63,63,63]"},
        {"the same channel, slowly", "[Cc 0,0,1,0,40]", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto d = dir.path();
        writeText(d / "script.txt",
                  "[Tf 0][Pc 1,63,63,63][Tc 1]" + c.script + "Hello          [END]");
        writeText(d / "show.toml", "script = \"script.txt\"\n");
        const std::string manifest = (d / "show.toml").string();
        const auto checked = runCommand(kMarquee + " check " + manifest);
        const auto strict = runCommand(kMarquee + " check --strict " + manifest);
        const auto built = runCommand(kMarquee + " build " + manifest);
        EXPECT_EQ(checked.status, 0) << c.name << "\n" << checked.output;
        EXPECT_EQ(built.status, 0) << c.name << "\n" << built.output;
        EXPECT_TRUE(std::filesystem::exists(d / "show.show")) << c.name;
        if (c.warning.empty()) {
            EXPECT_EQ(strict.status, 0) << c.name << "\n" << strict.output;
            EXPECT_EQ(checked.output.find("flashes"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_EQ(strict.status, 1) << c.name << "\n" << strict.output;
        for (const auto* r : {&checked, &strict, &built}) {
            const std::string head = manifest + ": warning: general flashes at ";
            EXPECT_NE(r->output.find(head), std::string::npos) << c.name << "\n" << r->output;
            EXPECT_NE(r->output.find("over 100% of the picture"), std::string::npos)
                << c.name << "\n"
                << r->output;
            EXPECT_NE(r->output.find(c.warning), std::string::npos) << c.name << "\n" << r->output;
        }
    }
}

}  // namespace
}  // namespace marquee
