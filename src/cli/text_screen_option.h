// The --text-screen option of run and render: the DOS screen the show starts from.
#pragma once

#include <string>

#include "platform/emulated_pc.h"

namespace marquee::cli {

// Loads a 4000-byte character/attribute screen or an ANSI art file into the settings; false
// with `error` naming the file and the fault.
bool applyTextScreenOption(const std::string& path, MachineSettings& settings, std::string& error);

}  // namespace marquee::cli
