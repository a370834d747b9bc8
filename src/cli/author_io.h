// Shows carried inside a packed executable.
#pragma once

#include <memory>
#include <string>

#include "layout/show_image.h"

namespace marquee::cli {

// The show image carried by this executable when it was made by `marquee pack`: null when it
// carries none; null with `error` set when it carries a damaged one.
std::unique_ptr<ShowImage> packedShow(std::string& error);

}  // namespace marquee::cli
