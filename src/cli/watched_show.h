// `run --watch`: the shows a window plays while their files are edited. Looks at the files a
// few times a second; once a change has stood still for a look, builds again. A good build
// restarts the show; a broken one is reported in the terminal and what is on screen stays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/manifest_watcher.h"
#include "live/player.h"

namespace marquee::cli {

class WatchedShow final : public ShowFeed {
public:
    static constexpr std::int64_t kLookNs = 150'000'000;

    // Reports go to `out`.
    WatchedShow(std::filesystem::path manifest, std::FILE* out, OutsideFiles outside = OutsideFiles::refuse);

    // The first build: null when it fails, with its messages reported.
    std::unique_ptr<ShowImage> first();
    // A rebuilt show when the files have changed and build, else null.
    std::unique_ptr<ShowImage> poll(std::int64_t wallNs) override;

private:
    std::unique_ptr<ShowImage> rebuild(bool restart);

    ManifestWatcher watcher_;
    std::string name_;
    std::FILE* out_;
    bool good_ = false;  // some build has succeeded: a show is on screen
    bool looked_ = false;
    std::int64_t nextLookNs_ = 0;
};

}  // namespace marquee::cli
