#include "live/screenshot.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "files/png_writer.h"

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

void saveScreenshot(const std::uint8_t* rgb, int width, int height) {
    const std::filesystem::path name = freeScreenshotName();
    std::string error;
    if (name.empty() || !writeRgbPng(name, width, height, rgb, error)) {
        std::fprintf(stderr, "marquee: no screenshot: %s\n",
                     name.empty() ? "marquee-0001.png to marquee-9999.png all exist"
                                  : error.c_str());
        return;
    }
    std::printf("marquee: screenshot %s\n", name.string().c_str());
    std::fflush(stdout);
}

}  // namespace marquee
