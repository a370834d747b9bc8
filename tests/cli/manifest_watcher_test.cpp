// The rebuild seam of `run --watch`: a change to the manifest or any file it names is seen, a
// broken build reports and keeps watching, and a fix builds again.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/manifest_watcher.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::writeText;

TEST(ManifestWatcher, SeesChangesToTheManifestAndItsFilesAndSurvivesBrokenBuilds) {
    test::TempDir dir;
    const auto m = dir.path() / "show.toml";
    writeText(m, "script = \"s.txt\"\n");
    writeText(dir.path() / "s.txt", "one");
    cli::ManifestWatcher watch(m);
    EXPECT_TRUE(watch.changed());  // nothing built yet
    std::string messages;
    auto image = watch.build(messages);
    ASSERT_TRUE(image) << messages;
    EXPECT_EQ(image->scriptText[0], 'o');
    EXPECT_FALSE(watch.changed());
    writeText(dir.path() / "s.txt", "a \xE2\x82\xAC sign");  // no code page 437 form
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.build(messages));
    EXPECT_NE(messages.find("s.txt:1:3: error:"), std::string::npos) << messages;
    EXPECT_FALSE(watch.changed());
    writeText(dir.path() / "s.txt",
              "fixed");  // sizes differ at each step: file times may be coarse
    EXPECT_TRUE(watch.changed());
    image = watch.build(messages);
    ASSERT_TRUE(image) << messages;
    EXPECT_EQ(image->scriptText[0], 'f');
    writeText(m, "script = \"s.txt\"\nbandY = 20\n");
    EXPECT_TRUE(watch.changed());
}

// A file outside the folder is neither read nor looked at; the link that leads there is.
TEST(ManifestWatcher, NeitherReadsNorWatchesFilesOutsideTheFolder) {
    test::TempDir dir;
    const auto show = dir.path() / "show";
    std::filesystem::create_directory(show);
    writeText(dir.path() / "secret.txt", "private");
    writeText(show / "s.txt", "mine");
    std::filesystem::create_symlink("../secret.txt", show / "link.txt");
    writeText(show / "show.toml", "script = \"link.txt\"\n");
    cli::ManifestWatcher watch(show / "show.toml");
    std::string messages;
    EXPECT_FALSE(watch.build(messages));
    EXPECT_NE(messages.find("script: " + (show / "link.txt").string() + ": leads outside"),
              std::string::npos)
        << messages;
    writeText(dir.path() / "secret.txt", "private, and longer now");
    EXPECT_FALSE(watch.changed());
    std::filesystem::remove(show / "link.txt");
    std::filesystem::create_symlink("s.txt", show / "link.txt");
    EXPECT_TRUE(watch.changed());
    const auto image = watch.build(messages);
    ASSERT_TRUE(image) << messages;
    EXPECT_EQ(image->scriptText[0], 'm');
    // Allowed, the file outside is read and watched like any other.
    writeText(show / "show.toml", "script = \"../secret.txt\"\n");
    cli::ManifestWatcher anywhere(show / "show.toml", OutsideFiles::allow);
    ASSERT_TRUE(anywhere.build(messages)) << messages;
    writeText(dir.path() / "secret.txt", "changed");
    EXPECT_TRUE(anywhere.changed());
}

}  // namespace
}  // namespace marquee
