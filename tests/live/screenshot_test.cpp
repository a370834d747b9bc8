// F12's screenshots: named after the show, in the pictures folder when there is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "live/screenshot.h"
#include "record/decoded_media.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

TEST(Screenshot, IsNamedAfterTheShowInThePicturesFolder) {
    const struct {
        const char* show;
        const char* stem;
    } names[] = {
        {"sunset.show", "sunset"},
        {"show.toml", "show"},
        {"built-in show", "marquee"},
        {"", "marquee"},
        {"my ad (v2).show", "my-ad--v2-"},
        {"..show", "marquee"},
        {"été.toml", "été"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(screenshotStem(n.show), n.stem) << n.show;
    }

    test::TempDir dir;
    const std::string pictures = (dir.path() / "Pictures").string();
    EXPECT_EQ(screenshotFolder(nullptr), std::filesystem::path());
    EXPECT_EQ(screenshotFolder(""), std::filesystem::path());
    EXPECT_EQ(screenshotFolder(pictures.c_str()), std::filesystem::path()) << "no such folder";
    std::filesystem::create_directory(pictures);
    EXPECT_EQ(screenshotFolder(pictures.c_str()), std::filesystem::path(pictures));

    // The next free number, counted for each show on its own.
    test::writeText(dir.path() / "Pictures/sunset-0001.png", "");
    EXPECT_EQ(freeScreenshotName(pictures, "sunset"), dir.path() / "Pictures/sunset-0002.png");
    EXPECT_EQ(freeScreenshotName(pictures, "other"), dir.path() / "Pictures/other-0001.png");

    const std::vector<std::uint8_t> indices(320 * 200, 1);
    std::vector<std::uint8_t> palette(768, 0);
    palette[3] = 255;
    const IndexedPicture picture{indices.data(), 320, 200, palette.data(), nullptr};
    const char* before = std::getenv("XDG_PICTURES_DIR");
    const std::string saved = before ? before : "";
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    saveScreenshot(picture, "sunset.show", pngTextChunks({{"title", "Sunset \"ad\"\n2"}}));
    if (before) {
        setenv("XDG_PICTURES_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_PICTURES_DIR");
    }
    // With the show's description in its text.
    EXPECT_EQ(test::readPngText(dir.path() / "Pictures/sunset-0002.png"),
              (std::vector<std::pair<std::string, std::string>>{{"Title", "Sunset \"ad\"\n2"}}));
}

}  // namespace
}  // namespace marquee
