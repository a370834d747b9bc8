// The seam for `run --watch`: builds a manifest and tells when it or any file it names has
// changed, so the player can rebuild and restart the show without closing its window. A show
// file (a path that names no manifest) is watched the same way: read again when it changes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "author/text_screen.h"
#include "files/named_file.h"
#include "layout/show_image.h"
#include "live/author_keys.h"

namespace marquee::cli {

class ManifestWatcher {
public:
    // The files the manifest names are read, and looked at, only inside its folder unless
    // `outside` allows them anywhere.
    explicit ManifestWatcher(std::filesystem::path manifest,
                             OutsideFiles outside = OutsideFiles::refuse)
        : manifest_(std::move(manifest)), outside_(outside) {}

    // Builds the show. On failure returns null and the diagnostics, one a line, in `messages`
    // (the player prints them and keeps running the previous show). Either way the files are
    // watched from now on. `script`, when given, learns where the script's bytes came from, and
    // `screen` the DOS screen the manifest names (none for a show file).
    std::unique_ptr<ShowImage> build(std::string& messages, ScriptSource* script = nullptr,
                                     std::optional<TextScreen>* screen = nullptr);

    // The manifest or a file of the last build has changed (time, size, appeared or vanished).
    bool changed() const;

    // The files stand as they did at the last call (or the last build): false while they are
    // still being written.
    bool steady();

private:
    struct Stamp {
        std::filesystem::path path;
        bool followLinks = true;
        bool exists = false;
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::filesystem::path& path, bool followLinks = true);

    std::filesystem::path manifest_;
    OutsideFiles outside_;
    std::vector<Stamp> stamps_;
    std::vector<Stamp> looked_;
};

}  // namespace marquee::cli
