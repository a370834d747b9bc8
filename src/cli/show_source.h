// Where a command's show comes from: a show image file, a manifest (SHOW.toml) built from disk,
// or, when none is named, the show packed into this program or else the built-in show.
#pragma once

#include <memory>
#include <string>

#include "layout/show_image.h"

namespace marquee::cli {

std::unique_ptr<ShowImage> loadShowOrManifest(const std::string& path, std::string& error);

}  // namespace marquee::cli
