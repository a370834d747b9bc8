#include "cli/flash_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "record/flash_check.h"

namespace marquee::cli {

namespace {

// The command as the script writes it, from its bracket to the closing one.
std::string commandText(const ShowImage& image, std::uint16_t offset) {
    std::string text;
    for (std::size_t i = offset; i < kScriptBytes && text.size() < 24; ++i) {
        const auto c = static_cast<char>(image.scriptText[i]);
        text += c;
        if (c == ']') {
            return text;
        }
    }
    return text + "...";
}

std::string placeOf(const ShowImage& image, std::uint16_t offset, const BuildResult* built) {
    const std::string command = commandText(image, offset);
    if (built && !built->scriptFile.empty() && offset < built->scriptPositions.size()) {
        const SourcePos& at = built->scriptPositions[offset];
        return built->scriptFile + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
               " " + command;
    }
    return command + " at scriptText byte " + std::to_string(offset);
}

}  // namespace

std::vector<Diagnostic> flashDiagnostics(const ShowImage& image, const std::string& file,
                                         const BuildResult* built, const MachineSettings& machine) {
    FlashCheckOptions options;
    options.machine = machine;
    // The same moments whatever the clock says: the check starts at midnight.
    options.machine.startTicks = 0;
    const FlashCheckResult r = checkFlashes(image, options);
    std::vector<Diagnostic> out;
    for (const FlashEpisode& e : r.episodes) {
        char text[200];
        std::snprintf(text, sizeof text, "%s flashes at %.2f-%.2f s",
                      e.kind == flash::Kind::general ? "general" : "red", e.fromSeconds,
                      e.toSeconds);
        std::string message = text;
        for (std::size_t i = 0; i < e.again.size(); ++i) {
            std::snprintf(text, sizeof text, "%s%.2f s", i == 0 ? " (again at " : ", ", e.again[i]);
            message += text;
        }
        if (!e.again.empty()) {
            message += ")";
        }
        std::snprintf(text, sizeof text,
                      ": up to %d a second over %.0f%% of the picture, beyond three a second "
                      "over a quarter of a ten-degree field (docs/flashing.md)",
                      e.flashesPerSecond, std::ceil(e.area * 100.0));
        message += text;
        std::string cause;
        for (const std::string& c : e.causes) {
            cause += (cause.empty() ? "" : "; ") + c;
        }
        // In the script's order: the first of them is where to start looking.
        std::vector<std::uint16_t> commands = e.commands;
        std::sort(commands.begin(), commands.end());
        constexpr std::size_t kNamed = 3;
        for (std::size_t i = 0; i < commands.size() && i < kNamed; ++i) {
            cause += (i > 0           ? ", "
                      : cause.empty() ? "script commands "
                                      : "; script commands ") +
                     placeOf(image, commands[i], built);
        }
        if (commands.size() > kNamed) {
            cause += " and " + std::to_string(commands.size() - kNamed) + " more";
        }
        message += cause.empty() ? "; made by changes to the picture itself" : "; made by " + cause;
        out.push_back({file, 0, 0, false, message});
    }
    if (!r.wholePass) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the flash check stopped after %.0f s before the script came round; "
                      "what follows is not checked",
                      r.seconds);
        out.push_back({file, 0, 0, false, text});
    }
    return out;
}

}  // namespace marquee::cli
