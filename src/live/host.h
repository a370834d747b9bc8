// What a live player asks of the host that draws it and takes its keys: a window and SDL, a
// browser page, a Win32 window. The session (live/player.h) runs the show against the host's
// clock and calls these members, every one of them on the thread the show runs on. A host
// with threads of its own (a window procedure, an audio callback) hands things across itself:
// it queues input for pollInput and takes a copy of the picture in present. A host with one
// thread (a browser page) yields to its event loop in sleepUntil and awaitInput, and may do so
// in pollInput too, which is called at every wait of the show even when the machine is behind
// and nothing sleeps.
//
// Sound is not a member: the host's audio device pulls samples from a LiveSound (live/sound.h)
// on whatever thread it plays them.
#pragma once

#include <cstdint>
#include <string>

#include "live/author_keys.h"
#include "live/bios_keys.h"
#include "live/picture.h"

namespace marquee {

// Input as the session takes it from the host.
class LiveInput {
public:
    virtual ~LiveInput() = default;
    // A key went down: its position as a USB HID usage, with the modifiers held. The host's
    // own keys (fullscreen, screenshot) come this way too; the session tells them apart.
    virtual void key(int hidUsage, KeyModifiers mods) = 0;
    // The picture was lost (the window was exposed or resized): present it again.
    virtual void redraw() = 0;
    // The user ends marquee (the window was closed).
    virtual void close() = 0;
    // The user dropped a file on the window: the show it holds is to be opened.
    virtual void fileDropped(const std::string& path) = 0;
};

class LiveHost {
public:
    virtual ~LiveHost() = default;

    // The host's steady clock, in nanoseconds from any fixed origin.
    virtual std::int64_t nowNs() = 0;
    // Returns once nowNs() has reached `wallNs` (at once if it has).
    virtual void sleepUntil(std::int64_t wallNs) = 0;
    // Returns when input is waiting or at `wallNs`, whichever comes first.
    virtual void awaitInput(std::int64_t wallNs) = 0;
    // Hands every input event that arrived since the last call to `input`.
    virtual void pollInput(LiveInput& input) = 0;
    // Whether the process was told to stop (a signal). Cheap: it is asked at every refresh.
    virtual bool stopRequested() = 0;

    // Shows the picture (320x200 or 720x400), 4:3, as large as fits. `changedRows` flags the
    // rows that differ from the last picture presented, or is null when all are to be drawn:
    // a host redraws only those (live/picture.h turns indexes into its pixels, the sharp
    // scaler enlarges just those rows) and hands only that rectangle to its window system.
    // The picture stays valid only for the call.
    virtual void present(const IndexedPicture& picture, const bool* changedRows) = 0;
    virtual void toggleFullscreen() = 0;
    // Keeps the picture the user sees (F12), e.g. with saveScreenshot (live/screenshot.h).
    virtual void screenshot(const IndexedPicture& picture) = 0;

    // The author's overlay to draw over the picture from the next present on, at its top left
    // corner (overlayScale and overlayInset say how large and where), until the next call;
    // null: none. It stays valid until the next call. A host that cannot draw it ignores it.
    virtual void overlay(const Overlay* overlay) { (void)overlay; }
    // Another show is now playing, from the file named so.
    virtual void setTitle(const std::string& showName) { (void)showName; }
    // Where the show's script reader stands (the image's textPos) at a refresh, for a host
    // that follows the text as it enters the band (the page's live text for screen readers).
    virtual void scriptAt(std::uint16_t textPos) { (void)textPos; }

    // The user or a signal ends marquee. A host may end the process here, as a user expects of
    // closing a window: the show is not unwound. If it returns, the session abandons the show
    // and the run ends as closed.
    virtual void endNow() = 0;
};

}  // namespace marquee
