// What every operation of the show works on: the image and the PC under it. The core's modules
// include this alone; the sequence that drives them (show/show.h) is included only where a
// module calls back up into it, and tests/layering.cmake names those places.
#pragma once

#include "layout/show_image.h"
#include "platform/platform.h"

namespace marquee {

class ShowObserver;

struct Show {
    ShowImage& image;
    Platform& platform;
    ShowObserver* observer = nullptr;
};

}  // namespace marquee
