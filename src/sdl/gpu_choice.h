// Whether an OpenGL driver draws on the graphics processor, by the name it gives itself.
#pragma once

#include <string_view>

namespace marquee {

// True for the rasterisers that run on the processor (Mesa's llvmpipe, softpipe and swrast,
// and drivers that call themselves software renderers).
bool isSoftwareRasterizer(std::string_view glRenderer);

}  // namespace marquee
