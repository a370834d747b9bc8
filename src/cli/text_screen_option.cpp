#include "cli/text_screen_option.h"

#include <vector>

#include "author/text_screen.h"
#include "files/show_file.h"

namespace marquee::cli {

bool applyTextScreenOption(const std::string& path, MachineSettings& settings, std::string& error) {
    // One byte more than the limit is enough to know the file is too large.
    std::vector<std::uint8_t> bytes;
    if (!readFilePrefix(path, kMaxTextScreenFileBytes + 1, bytes, error, "a text screen")) {
        return false;
    }
    const TextScreenResult r = readTextScreen(bytes);
    if (!r.ok) {
        error = path + ": " + r.error;
        return false;
    }
    static_assert(sizeof r.screen.cells == kTextScreenBytes);
    std::copy(r.screen.cells.begin(), r.screen.cells.end(), settings.textScreen.begin());
    settings.cursorRow = r.screen.cursorRow;
    settings.cursorColumn = r.screen.cursorColumn;
    return true;
}

}  // namespace marquee::cli
