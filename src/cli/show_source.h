// Where a command's show comes from: a show file, or the built-in show when none is named.
#pragma once

#include <memory>
#include <string>

#include "layout/show_image.h"

namespace marquee::cli {

std::unique_ptr<ShowImage> loadShowSource(const std::string& path, std::string& error);

}  // namespace marquee::cli
