/*
 * Checks that readFile accepts a file up to its limit, refuses a larger one, and reports
 * directories and missing files with the path in the message. The wording of sizes is checked on
 * its own through describeSize.
 */
#include "files/read_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/run_helpers.h"

namespace marquee {
namespace {

TEST(ReadFile, ReadsAWholeFileWithinItsLimitAndRefusesALargerOne) {
    test::TempDir dir;
    const auto path = dir.path() / "tune.play";
    std::ofstream(path, std::ios::binary) << std::string(100, 'c');
    struct Case {
        std::size_t limit;
        FileRead expected;
        const char* message;
    };
    // The limit is inclusive: 100 bytes pass at 100 and fail at 99.
    for (const Case& c : {Case{100, FileRead::ok, ""}, Case{1000, FileRead::ok, ""},
                          Case{99, FileRead::tooLarge,
                               "tune.play: larger than 99 bytes: too large for a tune file"}}) {
        // Stale contents show that a read replaces the vector and a refusal empties it.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_EQ(readFile(path, c.limit, bytes, error, "a tune file"), c.expected) << c.limit;
        EXPECT_EQ(bytes.size(), c.expected == FileRead::ok ? 100u : 0u) << c.limit;
        // An empty message is found in any string, so only the refusal's text is really tested.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ReadFile, ADirectoryOrAMissingFileIsAnErrorNamingThePath) {
    test::TempDir dir;
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_EQ(readFile(dir.path(), 100, bytes, error, "a show file"), FileRead::failed);
    EXPECT_EQ(error, dir.path().string() + ": is a directory, not a show file");
    EXPECT_EQ(readFile(dir.path() / "none", 100, bytes, error), FileRead::failed);
    EXPECT_EQ(error, (dir.path() / "none").string() + ": cannot read: No such file or directory");
}

TEST(ReadFile, LimitsAreGivenAsAPersonWouldSayThem) {
    // 16 << 20 is a whole number of MiB; 128474 is not even a whole number of KiB, so it stays in
    // bytes.
    EXPECT_EQ(describeSize(std::size_t{16} << 20), "16 MiB");
    EXPECT_EQ(describeSize(128474), "128474 bytes");
    EXPECT_EQ(describeSize(1), "1 byte");
}

}  // namespace
}  // namespace marquee
