// Files a manifest names: read inside its folder only, unless allowed, and never a pipe or a
// device, however the name gets there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "files/named_file.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

namespace fs = std::filesystem;

// show/ holds the manifest's files; secret.txt lies beside the folder, outside it.
struct ShowFolder {
    // Must stay declared before show: members are initialised in this order, and show's
    // initialiser calls dir.path().
    test::TempDir dir;
    fs::path show = dir.path() / "show";
    ShowFolder() {
        fs::create_directories(show / "sub");
        std::ofstream(dir.path() / "secret.txt") << "private";
        std::ofstream(show / "ok.txt") << "mine";
        std::ofstream(show / "sub" / "deep.txt") << "deeper";
        // A relative link is resolved from the folder it lies in, so this one stays inside show/
        // while "../secret.txt" in the next climbs out of it.
        fs::create_symlink("ok.txt", show / "inner-link.txt");
        fs::create_symlink("../secret.txt", show / "out-link.txt");
        fs::create_symlink(dir.path(), show / "out-dir");
        fs::create_symlink(dir.path() / "secret.txt", show / "absolute-link");
        fs::create_symlink("/dev/zero", show / "zero");
        // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the
        // test instead of failing it.
        mkfifo((show / "fifo").c_str(), 0600);
    }
};

TEST(NamedFile, OnlyRegularFilesInsideTheManifestsFolderAreRead) {
    ShowFolder f;
    // Absolute names of files in the test's own tree: the test reads nothing of the machine's.
    const std::string secret = (f.dir.path() / "secret.txt").string();
    const struct {
        std::string name;
        const char* refused;  // what the error says, or null when it reads
        const char* contents;
        bool readWhenAllowed;
    } cases[] = {
        {"ok.txt", nullptr, "mine", true},
        {"sub/deep.txt", nullptr, "deeper", true},
        {"sub/../ok.txt", nullptr, "mine", true},
        {"inner-link.txt", nullptr, "mine", true},
        {"../secret.txt", "leads outside the manifest's folder", "private", true},
        {"sub/../../secret.txt", "leads outside the manifest's folder", "private", true},
        {"out-link.txt", "leads outside the manifest's folder", "private", true},
        {"out-dir/secret.txt", "leads outside the manifest's folder", "private", true},
        {"absolute-link", "leads outside the manifest's folder", "private", true},
        {secret, "an absolute path", "private", true},
        {"/proc/self/cmdline", "an absolute path", nullptr, true},
        {"zero", "leads outside", nullptr, false},
        {"/dev/zero", "an absolute path", nullptr, false},
        {"fifo", "not a regular file", nullptr, false},
        {"sub", "is a directory", nullptr, false},
        {".", "is a directory", nullptr, false},
        {"missing.txt", "No such file or directory", nullptr, false},
        {"", "no file name", nullptr, false},
        // The system would stop at the NUL and read ok.txt.
        {std::string("ok.txt\0.bak", 11), "U+0000", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        std::string error;
        const bool read =
            readNamedFile(f.show, c.name, OutsideFiles::refuse, 1 << 20, bytes, error);
        if (!c.refused) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.contents);
        } else {
            EXPECT_FALSE(read);
            EXPECT_TRUE(bytes.empty());
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        }
        if (c.refused && std::string_view(c.refused).find("outside") != std::string_view::npos) {
            EXPECT_NE(error.find("--allow-outside-files"), std::string::npos) << error;
        }
        // Allowed outside, the folder no longer matters; pipes and devices stay refused.
        error.clear();
        const bool allowed =
            readNamedFile(f.show, c.name, OutsideFiles::allow, 1 << 20, bytes, error);
        EXPECT_EQ(allowed, c.readWhenAllowed) << error;
        if (allowed && c.contents) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.contents);
        }
    }
}

TEST(NamedFile, AFileOverTheLimitIsRefused) {
    ShowFolder f;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The limit itself is allowed: "mine" is exactly 4 bytes and passes, while "deeper" has 6 and
    // is refused.
    EXPECT_TRUE(readNamedFile(f.show, "ok.txt", OutsideFiles::refuse, 4, bytes, error)) << error;
    EXPECT_FALSE(readNamedFile(f.show, "sub/deep.txt", OutsideFiles::refuse, 4, bytes, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(NamedFile, WatchingLooksNoFurtherThanTheFolder) {
    ShowFolder f;
    // The paths to watch come back with links resolved, and the temporary folder may itself be
    // reached through a link, so the expected paths start from the resolved folder.
    const fs::path real = fs::canonical(f.show);
    // A link that stays inside is watched at its target, and a file that does not exist yet can be
    // watched too. A link lying in the folder but leading out is watched as a link, with
    // followLinks false. Names that pass out of the folder on the way, as through out-dir, give
    // nothing.
    const struct {
        std::string name;
        const char* watched;  // relative to the folder, or null for nothing
        bool followLinks;
    } cases[] = {
        {"ok.txt", "ok.txt", true},
        {"inner-link.txt", "ok.txt", true},
        {"not-yet.txt", "not-yet.txt", true},
        {"out-link.txt", "out-link.txt", false},  // the link itself, not the secret
        {"absolute-link", "absolute-link", false},
        {"../secret.txt", nullptr, false},
        {"out-dir/secret.txt", nullptr, false},
        {(f.dir.path() / "secret.txt").string(), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = watchNamedFile(f.show, c.name, OutsideFiles::refuse);
        if (!c.watched) {
            EXPECT_FALSE(w);
            continue;
        }
        ASSERT_TRUE(w);
        EXPECT_EQ(w->path, real / c.watched);
        EXPECT_EQ(w->followLinks, c.followLinks);
    }
    // With outside files allowed, the same name that gave nothing above can be watched, links
    // included.
    const auto anywhere = watchNamedFile(f.show, "../secret.txt", OutsideFiles::allow);
    ASSERT_TRUE(anywhere);
    EXPECT_TRUE(anywhere->followLinks);
}

}  // namespace
}  // namespace marquee
