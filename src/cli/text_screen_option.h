// The --text-screen option of run and render: the DOS screen the show starts from.
#pragma once

#include <algorithm>
#include <string>

#include "author/text_screen.h"
#include "platform/emulated_pc.h"

namespace marquee::cli {

// A text screen as a machine starts from it.
inline void applyTextScreen(const TextScreen& screen, MachineSettings& settings) {
    static_assert(sizeof screen.cells == kTextScreenBytes);
    std::copy(screen.cells.begin(), screen.cells.end(), settings.textScreen.begin());
    settings.cursorRow = screen.cursorRow;
    settings.cursorColumn = screen.cursorColumn;
}

// Loads a 4000-byte character/attribute screen or an ANSI art file into the settings; false
// with `error` naming the file and the fault.
bool applyTextScreenOption(const std::string& path, MachineSettings& settings, std::string& error);

}  // namespace marquee::cli
