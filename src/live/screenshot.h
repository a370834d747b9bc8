// Screenshots of a live player: PNG files named after the show (SHOW-0001.png and on), in the
// pictures folder ($XDG_PICTURES_DIR) or else the current folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/png_text.h"

#include "live/picture.h"

namespace marquee {

// The first of STEM-0001.png .. STEM-9999.png in `folder` that does not exist yet, or an empty
// path when all do.
std::filesystem::path freeScreenshotName(const std::filesystem::path& folder = {},
                                         const std::string& stem = "marquee");

// What a screenshot of the show named `showName` (its file's name, as the window's title has
// it) is called: the name without its extension, with every ASCII character but letters,
// digits, '-', '_' and '.' made '-' (UTF-8 letters stay); "marquee" for the built-in show or a
// name that leaves nothing.
std::string screenshotStem(const std::string& showName);

// Where screenshots go: `picturesDir` (the value of $XDG_PICTURES_DIR, null when unset) when it
// names a folder, else the current folder (an empty path).
std::filesystem::path screenshotFolder(const char* picturesDir);

// Writes the picture, as an indexed PNG of the colours it shows, under the next free name for
// the show in the screenshot folder and says so on standard output, or why not on standard
// error. `text` (the show's description) goes into the file's text chunks.
void saveScreenshot(const IndexedPicture& picture, const std::string& showName = {},
                    const std::vector<PngChunk>& text = {});

}  // namespace marquee
