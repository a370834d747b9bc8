// Show images on disk: the raw 128474-byte block, and the one packed into a program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "files/pack_trailer.h"
#include "layout/show_image.h"

namespace marquee {

// Reads a show image file (exactly the block, never a manifest); on failure returns nothing
// and `error` names the file and the fault.
std::unique_ptr<ShowImage> readShowImageFile(const std::filesystem::path& path,
                                             std::string& error);

// Looks at the end of the program file `program` for a packed show (files/pack_trailer.h).
PackedShow readPackedShow(const std::filesystem::path& program);

}  // namespace marquee
