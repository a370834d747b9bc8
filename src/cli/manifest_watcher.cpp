#include "cli/manifest_watcher.h"

#include <sys/stat.h>

#include <chrono>

#include "author/manifest_file.h"
#include "cli/show_source.h"
#include "files/show_file.h"

namespace marquee::cli {

ManifestWatcher::Stamp ManifestWatcher::stampOf(const std::filesystem::path& path,
                                                bool followLinks) {
    Stamp s;
    s.path = path;
    // Kept in the stamp so that later looks treat the link the same way.
    s.followLinks = followLinks;
    std::error_code ec;
    if (!followLinks) {
        // A link that leads out of the folder: only the link itself is looked at.
        struct stat st {};
        s.exists = ::lstat(path.c_str(), &st) == 0;
        if (s.exists) {
            s.size = static_cast<std::uintmax_t>(st.st_size);
            // The nanoseconds let two saves within one second differ.
            s.time = std::filesystem::file_time_type(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                     std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        }
        return s;
    }
    // The ec overloads do not throw, so a file that vanishes between these calls cannot end the
    // watch.
    s.exists = std::filesystem::is_regular_file(path, ec);
    if (s.exists) {
        s.time = std::filesystem::last_write_time(path, ec);
        s.size = std::filesystem::file_size(path, ec);
    }
    return s;
}

std::unique_ptr<ShowImage> ManifestWatcher::build(std::string& messages, ScriptSource* script,
                                                  std::optional<TextScreen>* screen) {
    // Stamps are taken before reading, so a change during the build triggers another one.
    std::vector<Stamp> before{stampOf(manifest_)};
    messages.clear();
    if (script) {
        *script = {};
    }
    if (screen) {
        screen->reset();
    }
    if (!isManifestPath(manifest_.string())) {
        stamps_ = std::move(before);
        looked_ = stamps_;
        std::string error;
        std::unique_ptr<ShowImage> image = readShowImageFile(manifest_, error, FileKinds::ordinary);
        if (!image) {
            messages = error + "\n";
        }
        return image;
    }
    BuildResult r = buildManifestFile(manifest_, {}, {}, outside_);
    for (const auto& name : r.inputs) {
        if (const auto watch = watchNamedFile(manifest_.parent_path(), name, outside_)) {
            before.push_back(stampOf(watch->path, watch->followLinks));
        }
    }
    stamps_ = std::move(before);
    looked_ = stamps_;
    for (const auto& d : r.diagnostics) {
        messages += d.format() + "\n";
    }
    if (script && r.image) {
        *script = scriptSourceOf(r);
    }
    if (screen && r.image) {
        *screen = r.textScreen;
    }
    return std::move(r.image);
}

// With a built size of 5 and looks finding 10, 20 and 20, the answers are false, false and true.
bool ManifestWatcher::steady() {
    std::vector<Stamp> now;
    now.reserve(stamps_.size());
    for (const auto& s : stamps_) {
        now.push_back(stampOf(s.path, s.followLinks));
    }
    const bool same = now == looked_;
    looked_ = std::move(now);
    return same;
}

bool ManifestWatcher::changed() const {
    // Nothing has been built yet, so a first build is due.
    if (stamps_.empty()) {
        return true;
    }
    for (const auto& s : stamps_) {
        if (!(stampOf(s.path, s.followLinks) == s)) {
            return true;
        }
    }
    return false;
}

}  // namespace marquee::cli
