#include "cli/linux_player.h"

// The files themselves, assembled into read-only data; the object is rebuilt whenever they
// change.
// clang-format off
__asm__(".section .rodata\n"
        ".balign 16\n"
        "marqueeLinuxPlayerBegin:\n"
        ".incbin \"" MARQUEE_LINUX_PLAYER "\"\n"
        "marqueeLinuxPlayerEnd:\n"
        "marqueeLinuxPlayerFloorBegin:\n"
        ".incbin \"" MARQUEE_LINUX_PLAYER_FLOOR "\"\n"
        "marqueeLinuxPlayerFloorEnd:\n"
        ".previous\n");
// clang-format on
extern "C" const std::uint8_t marqueeLinuxPlayerBegin[];
extern "C" const std::uint8_t marqueeLinuxPlayerEnd[];
extern "C" const char marqueeLinuxPlayerFloorBegin[];
extern "C" const char marqueeLinuxPlayerFloorEnd[];

namespace marquee::cli {

std::span<const std::uint8_t> linuxPlayer() {
    return {marqueeLinuxPlayerBegin, marqueeLinuxPlayerEnd};
}

std::string linuxPlayerGlibcFloor() {
    return {marqueeLinuxPlayerFloorBegin, marqueeLinuxPlayerFloorEnd};
}

}  // namespace marquee::cli
