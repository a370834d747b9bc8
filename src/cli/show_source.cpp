#include "cli/show_source.h"

#include <filesystem>
#include <system_error>

#include <cstdio>

#include "author/about.h"
#include "author/manifest_file.h"
#include "cli/text_screen_option.h"
#include "files/pack_trailer.h"
#include "files/show_file.h"
#include "show/builtin_show.h"

// The packed cells are assigned whole to the settings' screen.
static_assert(marquee::kPackedScreenCells == marquee::kTextScreenBytes);

namespace marquee::cli {

std::unique_ptr<ShowImage> loadShowOrManifest(const std::string& path, std::string& error,
                                              OutsideFiles outside, BuildResult* builtOut) {
    if (path.empty()) {
        // A packed program's own show stands in for the built-in one.
        PackedShow packed = readOwnPackedShow(kSelfPath);
        if (packed.image) {
            return std::move(packed.image);
        }
        if (!packed.error.empty()) {
            error = packed.error;
            return nullptr;
        }
        auto image = std::make_unique<ShowImage>();
        copyBuiltinShow(*image);
        return image;
    }
    if (isManifestPath(path)) {
        BuildResult built = buildManifestFile(path, {}, {}, outside);
        if (!built.image) {
            for (const auto& d : built.diagnostics) {
                if (!error.empty()) {
                    error += "\n";
                }
                error += d.format();
            }
            if (error.empty()) {
                error = path + ": the show could not be built";
            }
            return nullptr;
        }
        std::unique_ptr<ShowImage> image = std::move(built.image);
        if (builtOut) {
            *builtOut = std::move(built);
        }
        return image;
    }
    // A program `pack` wrote: the show it carries, as `unpack` and `pack` take it again.
    if (path != "-") {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > kShowImageBytes) {
            PackedShow packed = readPackedShow(path);
            if (packed.image) {
                return std::move(packed.image);
            }
            if (!packed.error.empty()) {
                error = path + ": " + packed.error;
                return nullptr;
            }
        }
    }
    return readShowImageFile(path, error);
}

bool aboutOfShow(const std::string& path, const BuildResult& built, About& about,
                 std::string& error) {
    if (path.empty() || path == "-") {
        return true;
    }
    if (isManifestPath(path)) {
        about = built.about;
        return true;
    }
    return loadSidecar(path, about, error);
}

std::vector<std::pair<std::string, std::string>> describeShow(const std::string& path,
                                                              const BuildResult& built,
                                                              const char* command) {
    About about;
    std::string error;
    if (!aboutOfShow(path, built, about, error)) {
        std::fprintf(stderr, "marquee %s: %s\n", command, error.c_str());
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, value] : about.given()) {
        pairs.emplace_back(std::string(key), value);
    }
    return pairs;
}

bool chooseTextScreen(const std::string& option, const BuildResult& built, const std::string& path,
                      MachineSettings& settings, std::string& error, bool* chosen) {
    bool any = true;
    if (!option.empty()) {
        if (!applyTextScreenOption(option, settings, error)) {
            return false;
        }
    } else if (built.textScreen) {
        applyTextScreen(*built.textScreen, settings);
    } else {
        any = applyPackedTextScreen(path, settings);
    }
    if (chosen) {
        *chosen = any;
    }
    return true;
}

bool applyPackedTextScreen(const std::string& path, MachineSettings& settings) {
    // This program's own, or that of a program `pack` wrote, named as the show.
    std::error_code ec;
    if (!path.empty() && (path == "-" || isManifestPath(path) ||
                          std::filesystem::file_size(path, ec) <= kShowImageBytes || ec)) {
        return false;
    }
    const PackedShow packed = path.empty() ? readOwnPackedShow(kSelfPath) : readPackedShow(path);
    if (!packed.image || !packed.screen) {
        return false;
    }
    settings.textScreen = packed.screen->cells;
    settings.cursorRow = packed.screen->cursorRow;
    settings.cursorColumn = packed.screen->cursorColumn;
    return true;
}

}  // namespace marquee::cli
