// Every input that ever made a fuzz target fail, replayed through the same target in the normal
// and sanitizer builds: tests/fuzz/regressions/TARGET/ holds them, one file each, named for the
// fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.h"

namespace marquee {
namespace {

TEST(FuzzRegressions, EveryInputThatOnceFailedNowPasses) {
    const std::filesystem::path root = std::filesystem::path(MARQUEE_FUZZ_DIR) / "regressions";
    const auto& names = fuzz::targetNames();
    std::size_t replayed = 0;
    for (const auto& dir : std::filesystem::directory_iterator(root)) {
        const std::string target = dir.path().filename().string();
        // A folder named for no target would be replayed by nothing.
        ASSERT_NE(std::find(names.begin(), names.end(), target), names.end()) << dir.path();
        for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
            SCOPED_TRACE(file.path().string());
            std::ifstream in(file.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            EXPECT_TRUE(fuzz::runTarget(target, bytes));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace marquee
