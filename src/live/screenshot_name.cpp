// The screenshot's name, apart from the PNG writer of screenshot.cpp: the Linux player writes
// its PNG without libpng (player/screenshot.cpp).
#include <cstdio>
#include <string>
#include <system_error>

#include "live/screenshot.h"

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

}  // namespace marquee
