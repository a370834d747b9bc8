// The Linux player this marquee carries for `pack --target linux`: the program its build linked
// from the core, the live-player code and the SDL window alone, and the oldest glibc it starts on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace marquee::cli {

std::span<const std::uint8_t> linuxPlayer();
// "2.34": the newest glibc symbol version the player asks for.
std::string linuxPlayerGlibcFloor();

}  // namespace marquee::cli
