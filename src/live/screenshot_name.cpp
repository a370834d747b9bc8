// The screenshot's name, apart from the PNG writer of screenshot.cpp: the Linux player writes
// its PNG without libpng (player/screenshot.cpp).
#include <cstdio>
#include <system_error>

#include "live/screenshot.h"

namespace marquee {

std::filesystem::path freeScreenshotName(const std::filesystem::path& folder) {
    char name[32];
    for (int n = 1; n < 10000; ++n) {
        std::snprintf(name, sizeof name, "marquee-%04d.png", n);
        const std::filesystem::path path = folder / name;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) {
            return path;
        }
    }
    return {};
}

}  // namespace marquee
