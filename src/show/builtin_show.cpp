#include <cstring>

#include "layout/show_image.h"

namespace marquee {

// Built from data/default/show.toml during the build.
extern const std::uint8_t builtinShowBytes[kShowImageBytes];

void buildBuiltinShow(ShowImage& image) { std::memcpy(image.bytes(), builtinShowBytes, kShowImageBytes); }

}  // namespace marquee
