#include "cli/windows_player.h"

#if defined(MARQUEE_WINDOWS_PLAYER_EXE)
// The file itself, assembled into read-only data; its object is rebuilt whenever it changes.
// clang-format off
__asm__(".section .rodata\n"
        ".balign 16\n"
        "marqueeWindowsPlayerBegin:\n"
        ".incbin \"" MARQUEE_WINDOWS_PLAYER_EXE "\"\n"
        "marqueeWindowsPlayerEnd:\n"
        ".previous\n");
// clang-format on
extern "C" const std::uint8_t marqueeWindowsPlayerBegin[];
extern "C" const std::uint8_t marqueeWindowsPlayerEnd[];
#endif

namespace marquee::cli {

std::span<const std::uint8_t> windowsPlayer() {
#if defined(MARQUEE_WINDOWS_PLAYER_EXE)
    return {marqueeWindowsPlayerBegin, marqueeWindowsPlayerEnd};
#else
    return {};
#endif
}

}  // namespace marquee::cli
