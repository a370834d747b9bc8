#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "files/atomic_file.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicFile, FollowsLinksAndLeavesDevicesInPlace) {
    test::TempDir dir;
    const auto real = dir.path() / "real.txt";
    const auto link = dir.path() / "link.txt";
    std::ofstream(real) << "old";
    std::filesystem::create_symlink("real.txt", link);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(link, "new", 3, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contents(real), "new");

    // A device is written into, never renamed over.
    ASSERT_TRUE(writeFileAtomically("/dev/null", "x", 1, error)) << error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // no temporary file left beside either
}

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A replaced file keeps the permissions its owner gave it; a new one gets the usual ones under
// the umask, a program the execute bits as well.
TEST(AtomicFile, KeepsTheModeOfTheUsersOwnFileItReplaces) {
    test::TempDir dir;
    const mode_t savedMask = ::umask(027);
    const struct {
        const char* name;
        int before;  // -1: no file yet; -2: a file of another user, mode 0640
        bool program;
        unsigned after;
    } cases[] = {
        {"new", -1, false, 0640},
        {"new program", -1, true, 0750},
        {"private", 0600, false, 0600},
        {"open", 0666, false, 0666},
        {"executable", 0755, false, 0755},
        {"private program", 0600, true, 0700},
        {"program over text", 0644, true, 0755},
        {"someone else's", -2, false, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        if (c.before != -1) {
            std::ofstream(path) << "old";
            ::chmod(path.c_str(), c.before == -2 ? 0604 : static_cast<mode_t>(c.before));
        }
        if (c.before == -2 && (::geteuid() != 0 || ::chown(path.c_str(), 4321, 4321) != 0)) {
            continue;  // only root can give a file away
        }
        std::string error;
        ASSERT_TRUE(writeFileAtomically(path, "new", 3, error, c.program)) << error;
        EXPECT_EQ(modeOf(path), c.after) << std::oct << modeOf(path);
        EXPECT_EQ(contents(path), "new");
    }
    ::umask(savedMask);
}

// A set of files appears whole or not at all.
TEST(AtomicFile, AFolderOfFilesIsWrittenWholeOrNotAtAll) {
    test::TempDir dir;
    const std::vector<std::uint8_t> a = {'a'}, b = {'b', 'b'};
    std::string error;
    ASSERT_TRUE(writeFilesAtomically(dir.path() / "new/sub", {{"a.txt", a}, {"b.txt", b}}, error))
        << error;
    EXPECT_EQ(contents(dir.path() / "new/sub/b.txt"), "bb");
    // The second cannot be written (its name is a folder): the first is not left either, nor
    // the folder that was made for them.
    std::filesystem::create_directories(dir.path() / "blocked");
    std::filesystem::create_directories(dir.path() / "blocked/b.txt/x");
    EXPECT_FALSE(
        writeFilesAtomically(dir.path() / "blocked", {{"a.txt", a}, {"b.txt/x", b}}, error));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocked/a.txt"));
    EXPECT_FALSE(writeFilesAtomically(dir.path() / "made", {{"a.txt", a}, {"no/b.txt", b}}, error));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "made"));
}

}  // namespace
}  // namespace marquee
