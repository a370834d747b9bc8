#include "live/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/png_writer.h"

namespace marquee {

void saveScreenshot(const IndexedPicture& picture, const std::string& showName,
                    const std::vector<PngChunk>& text) {
    const std::string stem = screenshotStem(showName);
    const std::filesystem::path name =
        freeScreenshotName(screenshotFolder(std::getenv("XDG_PICTURES_DIR")), stem);
    std::vector<std::uint8_t> indices(
        picture.indices,
        picture.indices + static_cast<std::size_t>(picture.width) * picture.height);
    std::uint8_t palette[768];
    std::memcpy(palette, picture.palette8, sizeof palette);
    const unsigned colours = packColours(indices.data(), indices.size(), palette);
    std::string error;
    if (name.empty() || !writeColourPng(name, picture.width, picture.height, indices.data(),
                                        palette, colours, error, text)) {
        std::fprintf(stderr, "marquee: no screenshot: %s\n",
                     name.empty() ? (stem + "-0001.png to " + stem + "-9999.png all exist").c_str()
                                  : error.c_str());
        return;
    }
    std::printf("marquee: screenshot %s\n", name.string().c_str());
    std::fflush(stdout);
}

}  // namespace marquee
