// The built-in show, built from data/default/show.toml during marquee's own build.
#pragma once

#include "layout/show_image.h"

namespace marquee {

// Copies the built-in show into `image`: the stored values plus its own script, font and
// picture.
void copyBuiltinShow(ShowImage& image);

}  // namespace marquee
