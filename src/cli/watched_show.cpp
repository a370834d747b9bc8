#include "cli/watched_show.h"

namespace marquee::cli {

WatchedShow::WatchedShow(std::filesystem::path manifest, std::FILE* out, OutsideFiles outside)
    : watcher_(manifest, outside), name_(manifest.string()), out_(out) {}

std::unique_ptr<ShowImage> WatchedShow::first() { return rebuild(false); }

std::unique_ptr<ShowImage> WatchedShow::poll(std::int64_t wallNs) {
    if (looked_ && wallNs < nextLookNs_) {
        return nullptr;
    }
    looked_ = true;
    nextLookNs_ = wallNs + kLookNs;
    // An editor saves in steps (truncate, write, rename): build once the files have stood
    // still for a look, not at the first sight of a change.
    if (!watcher_.changed() || !watcher_.steady()) {
        return nullptr;
    }
    return rebuild(true);
}

std::unique_ptr<ShowImage> WatchedShow::rebuild(bool restart) {
    std::string messages;
    std::unique_ptr<ShowImage> image = watcher_.build(messages);
    std::fputs(messages.c_str(), out_);
    if (image) {
        if (restart) {
            std::fprintf(out_, "marquee run: %s rebuilt: the show %s\n", name_.c_str(),
                         good_ ? "restarts" : "starts");
        }
        good_ = true;
    } else {
        std::fprintf(out_, "marquee run: %s does not build; %s until its files are fixed\n",
                     name_.c_str(),
                     good_ ? "the last good show runs on" : "the window stays black");
    }
    std::fflush(out_);
    return image;
}

}  // namespace marquee::cli
