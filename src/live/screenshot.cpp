#include "live/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "files/png_writer.h"

namespace marquee {

std::filesystem::path freeScreenshotName(const std::filesystem::path& folder,
                                         const std::string& stem) {
    char number[16];
    for (int n = 1; n < 10000; ++n) {
        std::snprintf(number, sizeof number, "-%04d.png", n);
        const std::filesystem::path path = folder / (stem + number);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) {
            return path;
        }
    }
    return {};
}

std::string screenshotStem(const std::string& showName) {
    std::string stem = std::filesystem::path(showName).stem().string();
    if (showName == "built-in show") {
        stem.clear();
    }
    for (char& c : stem) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                           static_cast<unsigned char>(c) >= 0x80;
        if (!plain) {
            c = '-';
        }
    }
    // A name of dots alone would name a folder, not a file.
    if (stem.find_first_not_of(".-") == std::string::npos) {
        return "marquee";
    }
    return stem;
}

std::filesystem::path screenshotFolder(const char* picturesDir) {
    if (!picturesDir || !*picturesDir) {
        return {};
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(picturesDir, ec)) {
        return {};
    }
    return picturesDir;
}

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
