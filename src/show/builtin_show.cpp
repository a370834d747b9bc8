#include "show/builtin_show.h"

#include <cstring>

namespace marquee {

// Built from data/default/show.toml during the build.
extern const std::uint8_t builtinShowBytes[kShowImageBytes];

void copyBuiltinShow(ShowImage& image) {
    std::memcpy(image.bytes(), builtinShowBytes, kShowImageBytes);
}

}  // namespace marquee
