#include "cli/text_screen_option.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "author/text_screen.h"

namespace marquee::cli {

bool applyTextScreenOption(const std::string& path, MachineSettings& settings, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a directory, not a text screen";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the text screen";
        return false;
    }
    // One byte more than the limit is enough to know the file is too large.
    std::vector<std::uint8_t> bytes(kMaxTextScreenFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        error = path + ": read error";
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
