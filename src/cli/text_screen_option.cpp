#include "cli/text_screen_option.h"

#include <vector>

#include "author/text_screen.h"
#include "files/read_file.h"

namespace marquee::cli {

bool applyTextScreenOption(const std::string& path, MachineSettings& settings, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (readFile(path, kMaxTextScreenFileBytes, bytes, error, "a text screen") != FileRead::ok) {
        return false;
    }
    const TextScreenResult r = readTextScreen(bytes);
    if (!r.ok) {
        error = path + ": " + r.error;
        return false;
    }
    applyTextScreen(r.screen, settings);
    return true;
}

}  // namespace marquee::cli
