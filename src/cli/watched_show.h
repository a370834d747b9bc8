// `run --watch`: the shows a window plays while their files are edited. Looks at the files a
// few times a second; once a change has stood still for a look, builds again. A good build
// restarts the show; a broken one is reported in the terminal and what is on screen stays.
// A manifest or show file dropped on the window is watched from then on instead.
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
    WatchedShow(std::filesystem::path manifest, std::FILE* out,
                OutsideFiles outside = OutsideFiles::refuse);

    // The first build: null when it fails, with its messages reported.
    std::unique_ptr<ShowImage> first();
    // A rebuilt show when the files have changed and build, else null.
    std::unique_ptr<ShowImage> poll(std::int64_t wallNs) override;
    // Watches the dropped manifest or show file from now on, and builds it.
    std::unique_ptr<ShowImage> open(const std::string& path) override;
    const FedShow* about() const override { return &about_; }
    // Whether a manifest's textScreen is the screen each show starts from (by default it is;
    // not when the command line names one).
    void useManifestScreen(bool use) { manifestScreen_ = use; }

private:
    enum class Why { first, changed, dropped };
    std::unique_ptr<ShowImage> rebuild(Why why);

    ManifestWatcher watcher_;
    std::string name_;
    std::FILE* out_;
    bool good_ = false;  // some build has succeeded: a show is on screen
    bool looked_ = false;
    std::int64_t nextLookNs_ = 0;
    FedShow about_;
    OutsideFiles outside_;
    bool manifestScreen_ = true;
};

// A plain `run`: the show it was given plays, and a file dropped on the window replaces it,
// built or read once.
class DroppedShows final : public ShowFeed {
public:
    DroppedShows(std::FILE* out, OutsideFiles outside) : out_(out), outside_(outside) {}
    std::unique_ptr<ShowImage> poll(std::int64_t) override { return nullptr; }
    std::unique_ptr<ShowImage> open(const std::string& path) override;
    const FedShow* about() const override { return opened_ ? &about_ : nullptr; }

private:
    std::FILE* out_;
    OutsideFiles outside_;
    bool opened_ = false;
    FedShow about_;
};

}  // namespace marquee::cli
