// What every command that writes does with the disk: a full one is reported with its reason
// and leaves nothing, permissions follow the umask or the file replaced, and files already
// there are replaced only when asked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();
const std::string kTune = std::string(MARQUEE_SOURCE_DIR) + "/data/default/tune.play";

using test::writeText;

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every writer, given where to write (OUT stands for a path on the full disk).
struct Writer {
    const char* name;
    std::string command;
};

std::vector<Writer> writers(const std::string& manifest) {
    const std::string beside = std::filesystem::path(manifest).parent_path().string();
    return {
        {"build", " build " + manifest + " -o OUT"},
        {"pack", " pack -o OUT"},
        {"render --wav", " render --frames 5 --wav OUT"},
        {"render --gif", " render --frames 5 --gif OUT"},
        {"tune --wav", " tune " + kTune + " --wav OUT"},
        {"tune --events", " tune " + kTune + " --events OUT"},
        {"sheet", " sheet --frames 5 --strip 2 -o OUT"},
        {"render --mkv", " render --frames 5 --mkv OUT"},
        {"render --vtt", " render --frames 5 --mkv " + beside + "/v.mkv --vtt OUT"},
        {"render --framemd5", " render --frames 5 --mkv " + beside + "/f.mkv --framemd5 OUT"},
        // These write a folder, which /dev/full cannot stand for.
        {"render --png", " render --frames 5 --png OUT"},
        {"unpack", " unpack -o OUT"},
    };
}

std::string replaced(std::string s, const std::string& with) {
    s.replace(s.find("OUT"), 3, with);
    return s;
}

TEST(OutputFiles, AFullDeviceIsReportedWithItsReason) {
    TempDir dir;
    writeText(dir.path() / "show.toml", "bandY = 50\n");
    for (const Writer& w : writers((dir.path() / "show.toml").string())) {
        if (std::string_view(w.name) == "render --png" || std::string_view(w.name) == "unpack") {
            continue;
        }
        SCOPED_TRACE(w.name);
        const auto r = runCommand(kMarquee + replaced(w.command, "/dev/full"));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("/dev/full: cannot write: No space left on device"),
                  std::string::npos)
            << r.output;
    }
}

// A small tmpfs in a mount namespace of the test's own (nothing else sees it), filled to the
// last block or mounted read-only: every writer fails with the reason, leaves no file, and the
// file (or folder) it would have replaced is as it was.
TEST(OutputFiles, AFullOrReadOnlyDiskLeavesNoFileAndSaysWhy) {
    TempDir dir;
    const auto mount = dir.path() / "disk";
    std::filesystem::create_directory(mount);
    // Root needs no user namespace for its own mounts, and in a chroot (a fresh machine's test
    // root) the kernel gives it none.
    const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
    const std::string probe =
        unshare + " sh -c 'mount -t tmpfs -o size=64k tmpfs " + mount.string() + "'";
    if (runCommand(probe).status != 0) {
        GTEST_SKIP() << "no private tmpfs can be mounted here (" << unshare << ")";
    }
    writeText(dir.path() / "show.toml", "bandY = 50\n");
    const std::string m = mount.string();
    for (const char* disk : {"full", "read-only"}) {
        const bool full = std::string_view(disk) == "full";
        for (const Writer& w : writers((dir.path() / "show.toml").string())) {
            SCOPED_TRACE(std::string(w.name) + " on a " + disk + " disk");
            const std::string out = m + "/out";
            const bool folder =
                std::string_view(w.name) == "render --png" || std::string_view(w.name) == "unpack";
            const std::string old = folder ? out + "/keep" : out;
            const std::string script =
                "mount -t tmpfs -o size=64k tmpfs " + m + " && (" +
                (folder ? "mkdir " + out + "; " : "") + "echo old > " + old + "; " +
                (full ? "head -c 1000000 /dev/zero > " + m + "/fill 2>/dev/null; "
                      : "mount --options-source=disable -o remount,ro " + m + "; ") +
                kMarquee + replaced(w.command, out) + "; s=$?; find " + m +
                " -type f ! -name fill ! -path " + old +
                " -printf \"LEFT %p\\n\"; echo OLD=$(cat " + old + "); exit $s)";
            const auto r = runCommand(unshare + " sh -c '" + script + "'");
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find(full ? "No space left on device" : "Read-only file system"),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("LEFT "), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("OLD=old"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("libpng"), std::string::npos) << r.output;  // one message, ours
        }
    }
}

TEST(OutputFiles, APackedProgramIsExecutableUnderTheUmask) {
    TempDir dir;
    for (const auto& [umask, mode] : {std::pair{"022", 0755u}, {"077", 0700u}, {"002", 0775u}}) {
        SCOPED_TRACE(umask);
        const auto out = dir.path() / (std::string("prog") + umask);
        const auto r = runCommand(std::string("umask ") + umask + "; " + kMarquee + " pack -o " +
                                  out.string());
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(modeOf(out), mode) << std::oct << modeOf(out);
    }
    // Packing over the user's own private program keeps it private.
    const auto mine = dir.path() / "prog077";
    ::chmod(mine.c_str(), 0700);
    ASSERT_EQ(runCommand("umask 022; " + kMarquee + " pack -o " + mine.string()).status, 0);
    EXPECT_EQ(modeOf(mine), 0700u);
}

TEST(OutputFiles, FilesAlreadyThereAreReplacedOnlyWithForce) {
    TempDir dir;
    const auto d = dir.path();
    // An author's folder: their own script, and a file unpack does not write.
    std::filesystem::create_directory(d / "show");
    writeText(d / "show/script.txt", "my own words");
    writeText(d / "show/notes.md", "notes");
    auto r = runCommand(kMarquee + " unpack -o " + (d / "show").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find((d / "show").string() +
                            " already holds script.txt; nothing written (--force"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(d / "show/show.toml"));
    std::ifstream in(d / "show/script.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my own words");
    // Beside files it would not replace, it writes; with --force, over them too.
    writeText(d / "other.txt", "");
    ASSERT_EQ(runCommand(kMarquee + " unpack -o " + (d / "fresh").string()).status, 0);
    r = runCommand(kMarquee + " unpack --force -o " + (d / "show").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(d / "show/show.toml"));
    EXPECT_TRUE(std::filesystem::exists(d / "show/notes.md"));

    // Captures of an earlier render are not mixed with a new one's.
    const std::string png = " render --frames 3 --capture frames --png " + (d / "png").string();
    ASSERT_EQ(runCommand(kMarquee + png).status, 0);
    r = runCommand(kMarquee + png);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("already holds 5 captures (closed.png, ...); nothing written (--force"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(runCommand(kMarquee + png + " --force").status, 0);
    // Other files in the folder are no reason to refuse.
    std::filesystem::create_directory(d / "pics");
    writeText(d / "pics/readme.txt", "");
    EXPECT_EQ(runCommand(kMarquee + " render --frames 3 --png " + (d / "pics").string()).status, 0);
}

}  // namespace
}  // namespace marquee
