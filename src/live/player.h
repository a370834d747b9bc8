// The live player: a show on the emulated PC in step with the wall clock, drawn, heard and
// keyed by a host (live/host.h), until the show exits or the user ends it. The same code
// serves every host; the host decides only how a picture is drawn, how samples reach a
// device, where input comes from and how the thread waits.
//
// runLive runs the show on the calling thread, inside the show's own waits: a host with
// threads of its own calls it from the thread it gives the show; a host with one thread
// calls it from that thread and yields to its event loop in the host's waits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "layout/show_image.h"
#include "live/author_keys.h"
#include "live/host.h"
#include "live/sound.h"
#include "platform/emulated_pc.h"

namespace marquee {

// What a feed knows of the show it handed out last: its name (for the window's title) and
// where its script came from (for the overlay).
struct FedShow {
    std::string name;
    ScriptSource script;
    // The DOS screen the show's manifest names (its text screen and cursor; the rest of the
    // settings unused), which it starts from in place of the player's own; none when it names
    // none.
    std::optional<MachineSettings> screen;
};

// Where a player that stays open gets its next show (`run --watch`, a file dropped on the
// window). Polled on the show's thread, a few times a second, while a show runs and while none
// does.
class ShowFeed {
public:
    virtual ~ShowFeed() = default;
    // A show to restart with, or null to carry on with the present one (or with none).
    virtual std::unique_ptr<ShowImage> poll(std::int64_t wallNs) = 0;
    // The user dropped the file at `path` on the window: the show it holds, to start at once,
    // or null when it holds none (the feed has said why).
    virtual std::unique_ptr<ShowImage> open(const std::string& path) {
        (void)path;
        return nullptr;
    }
    // The show poll() or open() returned last, or the first one when none has been; null when
    // the feed cannot tell.
    virtual const FedShow* about() const { return nullptr; }
};

struct LiveOptions {
    MachineSettings machine = defaultMachineSettings();
    // Each show started, a restarted one too, begins at the host's time of day rather than at
    // machine.startTicks.
    bool hostClock = false;
    // The author's keys (live/author_keys.h): pause, step, restart, overlay. Off, those keys
    // reach the show like any other.
    bool authorKeys = false;
    // A show that ends starts again on a fresh machine, unless Esc ended it (or the user
    // ended marquee): a receiver's kiosk or shop window.
    bool loop = false;
    // Hold back the presented picture's colours where it would flash more than three times a
    // second over a large area (live/flash_limiter.h). Off, the picture is the show's own.
    bool reduceFlashing = false;
};

enum class LiveEnd {
    finished,  // the show ran to its exit
    closed,    // the user or a signal ended marquee
};

struct LiveResult {
    LiveEnd end = LiveEnd::finished;
    int exitCode = 0;  // the program's own, when it finished
};

// Runs a copy of `first` (nothing while it is null: a black picture until `feed` offers a
// show) and, whenever `feed` offers one, abandons the running show and starts the new one on
// a fresh machine. Ends when a show runs to its exit, when the user ends marquee, or on a key
// while no show runs. `sound` (null: silent) is fed from the show's speaker; the host's audio
// device pulls from it.
LiveResult runLive(LiveHost& host, LiveSound* sound, const ShowImage* first,
                   const LiveOptions& options, ShowFeed* feed = nullptr);

}  // namespace marquee
