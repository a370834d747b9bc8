// Where a command's show comes from: a show image file, a manifest (SHOW.toml) built from disk,
// or, when none is named, the show packed into this program or else the built-in show.
#pragma once

#include <memory>
#include <string>

#include "files/named_file.h"
#include "layout/show_image.h"

namespace marquee::cli {

// A manifest's files are read only inside its folder unless `outside` allows them anywhere.
std::unique_ptr<ShowImage> loadShowOrManifest(const std::string& path, std::string& error,
                                              OutsideFiles outside = OutsideFiles::refuse);

}  // namespace marquee::cli
