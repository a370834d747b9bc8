#include "cli/text_screen_option.h"

namespace marquee::cli {

// Placeholder until the text screen readers exist.
bool applyTextScreenOption(const std::string& path, MachineSettings&, std::string& error) {
    error = path + ": text screens cannot be loaded yet";
    return false;
}

}  // namespace marquee::cli
