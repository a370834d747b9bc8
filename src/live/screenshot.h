// Screenshots of a live player: PNG files in the current folder, marquee-0001.png and on.
#pragma once

#include <cstdint>
#include <filesystem>

#include "live/picture.h"

namespace marquee {

// The first of marquee-0001.png .. marquee-9999.png in `folder` that does not exist yet, or
// an empty path when all do.
std::filesystem::path freeScreenshotName(const std::filesystem::path& folder = {});

// Writes the picture, as an indexed PNG of the colours it shows, under the next free name in
// the current folder and says so on standard output, or why not on standard error.
void saveScreenshot(const IndexedPicture& picture);

}  // namespace marquee
