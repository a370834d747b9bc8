// Where a command's show comes from: a show file, or the built-in show when none is named.
#pragma once

#include <memory>
#include <string>

#include "files/named_file.h"
#include "layout/show_image.h"

namespace marquee::cli {

// A manifest's files are read only inside its folder unless `outside` allows them anywhere.
std::unique_ptr<ShowImage> loadShowSource(const std::string& path, std::string& error,
                                          OutsideFiles outside = OutsideFiles::refuse);

}  // namespace marquee::cli
