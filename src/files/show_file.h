// Show images on disk: the raw 128474-byte block.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "files/read_file.h"
#include "layout/show_image.h"

namespace marquee {

// Reads a show image file (exactly the block, never a manifest); on failure returns nothing
// and `error` names the file and the fault. `kinds` as for readFile.
std::unique_ptr<ShowImage> readShowImageFile(const std::filesystem::path& path, std::string& error,
                                             FileKinds kinds = FileKinds::any);

}  // namespace marquee
