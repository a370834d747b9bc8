#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "files/atomic_file.h"

namespace marquee {
// The starter show, embedded at build time from data/new (and its font from data/fonts).
extern const std::uint8_t newShowManifest[], newShowScript[], newShowTune[], newShowReadme[],
    newShowPicture[], newShowPalette[], newShowFont[], newShowFontLicence[];
extern const std::size_t newShowManifestSize, newShowScriptSize, newShowTuneSize, newShowReadmeSize,
    newShowPictureSize, newShowPaletteSize, newShowFontSize, newShowFontLicenceSize;
}  // namespace marquee

namespace marquee::cli {

namespace {

// The size is held by reference because it is defined in another source file. Copying it while the
// table is set up could read it before it has its value; binding a reference does not depend on
// that order.
struct NewFile {
    const char* name;
    const std::uint8_t* bytes;
    const std::size_t& size;
};

const NewFile kNewShow[] = {
    {"show.toml", newShowManifest, newShowManifestSize},
    {"script.txt", newShowScript, newShowScriptSize},
    {"picture.png", newShowPicture, newShowPictureSize},
    {"palette.png", newShowPalette, newShowPaletteSize},
    {"font.psf", newShowFont, newShowFontSize},
    {"font-licence.txt", newShowFontLicence, newShowFontLicenceSize},
    {"tune.play", newShowTune, newShowTuneSize},
    {"README.md", newShowReadme, newShowReadmeSize},
};

int doNew(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path folder = dir;
    std::error_code ec;
    // With an error code given, a missing folder is an ordinary answer and does not throw. A
    // status that cannot be found out counts as not existing too, and the creation below then
    // reports the reason.
    const fs::file_status status = fs::status(folder, ec);
    bool created = false;
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            std::fprintf(stderr, "marquee new: %s: not a folder\n", dir.c_str());
            return 1;
        }
        // An error while looking inside refuses the folder just as a file in it does; the message
        // tells the two apart by the error code.
        if (!fs::is_empty(folder, ec) || ec) {
            std::fprintf(stderr,
                         "marquee new: %s: %s; a new show goes into a new or empty folder, so "
                         "that nothing there is replaced\n",
                         dir.c_str(), ec ? ec.message().c_str() : "the folder is not empty");
            return 1;
        }
    } else {
        // True only if the call really made the folder, which is what allows the clean-up to
        // remove it.
        created = fs::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "marquee new: %s: cannot create: %s\n", dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    std::vector<fs::path> written;
    for (const NewFile& f : kNewShow) {
        std::string error;
        if (!writeFileAtomically(folder / f.name, f.bytes, f.size, error)) {
            std::fprintf(stderr, "marquee new: %s\n", error.c_str());
            // No half a show: what was written goes again, and the folder if it was new.
            for (const fs::path& p : written) {
                // The error code keeps a failed removal from throwing; the message already printed
                // is about the first failure, the one that matters.
                fs::remove(p, ec);
            }
            if (created) {
                // remove() takes away only an empty folder, so it has to come after the files, and
                // anything somebody else put there meanwhile stays.
                fs::remove(folder, ec);
            }
            return 1;
        }
        // Listed only after its write succeeded, so the failing file itself is not among those
        // removed.
        written.push_back(folder / f.name);
    }
    const std::string manifest = (folder / "show.toml").string();
    std::printf("%s: a new show (%zu files; README.md tells what they are)\n", dir.c_str(),
                written.size());
    std::printf("  marquee run %s --watch    plays it, and again at every change\n",
                manifest.c_str());
    std::printf("  marquee build %s          makes the show file\n", manifest.c_str());
    return 0;
}

}  // namespace

void addNewCommand(CLI::App& app) {
    auto dir = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "new",
        "Start a show: write a small, commented show folder (manifest, script, picture and "
        "its palette, font, tune, README) that builds as it is, into a new or empty folder");
    cmd->add_option("folder", *dir, "The folder to write (created if missing; it must be empty)")
        ->required();
    cmd->callback([dir] { throw CLI::RuntimeError(doNew(*dir)); });
}

}  // namespace marquee::cli
