#include <gtest/gtest.h>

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

}  // namespace
}  // namespace marquee
