#include "cli/watched_show.h"

#include <system_error>

#include "author/manifest_file.h"
#include "cli/show_source.h"
#include "cli/text_screen_option.h"
#include "files/show_file.h"

namespace marquee::cli {

namespace {

// A dropped path that is no file at all is refused before anything is watched or replaced.
bool droppable(const std::string& path, std::FILE* out) {
    // With `ec` given, a missing or unreadable path yields false instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(out, "marquee run: %s: not a file; drop a show file or a manifest (.toml)\n",
                     path.c_str());
        std::fflush(out);
        return false;
    }
    return true;
}

std::string fileName(const std::filesystem::path& path) { return path.filename().string(); }

std::optional<MachineSettings> screenSettings(const std::optional<TextScreen>& screen) {
    if (!screen) {
        return std::nullopt;
    }
    MachineSettings settings;
    applyTextScreen(*screen, settings);
    return settings;
}

}  // namespace

// The watcher gets a copy of `manifest`, so the path can still be read for both names.
WatchedShow::WatchedShow(std::filesystem::path manifest, std::FILE* out, OutsideFiles outside)
    : watcher_(manifest, outside), name_(manifest.string()), out_(out), outside_(outside) {
    about_.name = fileName(manifest);
}

std::unique_ptr<ShowImage> WatchedShow::first() { return rebuild(Why::first); }

std::unique_ptr<ShowImage> WatchedShow::poll(std::int64_t wallNs) {
    // `looked_` lets the first poll through whatever the clock reads. After a look at
    // 1,000,000,000 ns the next is due at 1,150,000,000, so a poll at 1,100,000,000 returns here.
    if (looked_ && wallNs < nextLookNs_) {
        return nullptr;
    }
    looked_ = true;
    nextLookNs_ = wallNs + kLookNs;
    // An editor saves in steps (truncate, write, rename): build once the files have stood
    // still for a look, not at the first sight of a change.
    if (!watcher_.changed() || !watcher_.steady()) {
        // steady() is asked only after changed() is true and compares with its own last call or
        // the last build, so the look that first sees a change ends here and a later one builds.
        return nullptr;
    }
    return rebuild(Why::changed);
}

std::unique_ptr<ShowImage> WatchedShow::open(const std::string& path) {
    if (!droppable(path, out_)) {
        return nullptr;
    }
    // The old watch ends even if the new file fails to build. `good_` and `last_` are kept, so a
    // failure still reports that the last good show runs on.
    watcher_ = ManifestWatcher(path, outside_);
    name_ = path;
    return rebuild(Why::dropped);
}

std::unique_ptr<ShowImage> WatchedShow::rebuild(Why why) {
    std::string messages;
    ScriptSource script;
    std::optional<TextScreen> screen;
    std::unique_ptr<ShowImage> image = watcher_.build(messages, &script, &screen);
    std::fputs(messages.c_str(), out_);
    if (image) {
        if (why == Why::changed) {
            std::fprintf(out_, "marquee run: %s rebuilt: the show %s\n", name_.c_str(),
                         good_ ? "restarts" : "starts");
        } else if (why == Why::dropped) {
            std::fprintf(out_, "marquee run: %s opened: the show starts; its files are watched\n",
                         name_.c_str());
        }
        good_ = true;
        about_.name = fileName(name_);
        about_.script = std::move(script);
        about_.screen = manifestScreen_ ? screenSettings(screen) : std::nullopt;
    } else {
        std::fprintf(out_, "marquee run: %s does not build; %s until its files are fixed\n",
                     name_.c_str(),
                     good_ ? "the last good show runs on" : "the window stays black");
    }
    std::fflush(out_);
    return image;
}

std::unique_ptr<ShowImage> DroppedShows::open(const std::string& path) {
    if (!droppable(path, out_)) {
        return nullptr;
    }
    std::unique_ptr<ShowImage> image;
    ScriptSource script;
    std::optional<MachineSettings> screen;
    if (isManifestPath(path)) {
        BuildResult built = buildManifestFile(path, {}, {}, outside_);
        for (const auto& d : built.diagnostics) {
            std::fprintf(out_, "%s\n", d.format().c_str());
        }
        image = std::move(built.image);
        script = scriptSourceOf(built);
        screen = screenSettings(built.textScreen);
    } else {
        std::string error;
        image = readShowImageFile(path, error, FileKinds::ordinary);
        if (!image) {
            std::fprintf(out_, "%s\n", error.c_str());
        }
    }
    if (image) {
        std::fprintf(out_, "marquee run: %s opened: the show starts\n", path.c_str());
        opened_ = true;
        about_.name = fileName(path);
        about_.script = std::move(script);
        about_.screen = std::move(screen);
    } else {
        std::fprintf(out_, "marquee run: %s cannot be opened; the show on screen runs on\n",
                     path.c_str());
    }
    std::fflush(out_);
    return image;
}

}  // namespace marquee::cli
