#include "cli/manifest_watcher.h"

#include "author/manifest_file.h"

namespace marquee::cli {

ManifestWatcher::Stamp ManifestWatcher::stampOf(const std::filesystem::path& path) {
    Stamp s;
    s.path = path;
    std::error_code ec;
    s.exists = std::filesystem::is_regular_file(path, ec);
    if (s.exists) {
        s.time = std::filesystem::last_write_time(path, ec);
        s.size = std::filesystem::file_size(path, ec);
    }
    return s;
}

std::unique_ptr<ShowImage> ManifestWatcher::build(std::string& messages) {
    // Stamps are taken before reading, so a change during the build triggers another one.
    std::vector<Stamp> before{stampOf(manifest_)};
    BuildResult r = buildManifestFile(manifest_);
    for (const auto& name : r.inputs) {
        before.push_back(stampOf(manifest_.parent_path() / name));
    }
    stamps_ = std::move(before);
    looked_ = stamps_;
    messages.clear();
    for (const auto& d : r.diagnostics) {
        messages += d.format() + "\n";
    }
    return std::move(r.image);
}

bool ManifestWatcher::steady() {
    std::vector<Stamp> now;
    now.reserve(stamps_.size());
    for (const auto& s : stamps_) {
        now.push_back(stampOf(s.path));
    }
    const bool same = now == looked_;
    looked_ = std::move(now);
    return same;
}

bool ManifestWatcher::changed() const {
    if (stamps_.empty()) return true;
    for (const auto& s : stamps_) {
        if (!(stampOf(s.path) == s)) return true;
    }
    return false;
}

}  // namespace marquee::cli
