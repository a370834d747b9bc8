/*
 * Looks for the names of known software rasterisers in a driver's name, ignoring case.
 */
#include "sdl/gpu_choice.h"

#include <cctype>
#include <string>

namespace marquee {

bool isSoftwareRasterizer(std::string_view glRenderer) {
    std::string lower(glRenderer);
    for (char& c : lower) {
        // tolower is undefined for negative values, which a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"}) {
        if (lower.find(soft) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace marquee
