// The Windows player this marquee carries for `pack --target windows`: the .exe its build
// cross-compiled with mingw-w64, empty when the build had no mingw-w64.
#pragma once

#include <cstdint>
#include <span>

namespace marquee::cli {

std::span<const std::uint8_t> windowsPlayer();

}  // namespace marquee::cli
