#include "live/player.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "live/flash_limiter.h"
#include "live/time_of_day.h"
#include "platform/monitor.h"
#include "show/show.h"

namespace marquee {

namespace {

// Restarting a show in the same player. The show runs on this thread inside runShow and the
// core has no way out but its own exit, so a show being replaced is abandoned by letting it
// finish unseen: from the moment a new show arrives nothing more is presented or played,
// no wait sleeps, and the program's next key query finds a key waiting. It then closes and
// exits at emulation speed (its closing transition is a few seconds of virtual time, run in
// milliseconds) while the host keeps the last picture, and the new show starts on a fresh
// machine. The host's input is still taken meanwhile, so closing the window always works.
constexpr std::int64_t kFeedPollNs = 50'000'000;
// A machine that never catches up still shows a picture this often.
constexpr std::int64_t kStalePresentNs = 50'000'000;
constexpr std::int64_t kDrainPumpNs = 20'000'000;
constexpr std::int64_t kDrainNoticeNs = 2'000'000'000;
// How far the machine may run ahead of the wall clock between two sleeps: most of two
// refreshes (14.3 ms each), so that neither the show's own timer, which ticks between
// refreshes, nor a refresh that shows nothing new needs a wake of its own: the player wakes
// once for each picture. No picture is passed over: a wait is run on only while no picture
// is due, so a key is seen at most this much later than the machine's clock says.
constexpr std::int64_t kLeadNs = 26'000'000;
// A picture due this soon is presented at once rather than after one more sleep.
constexpr std::int64_t kEarlyPresentNs = 1'000'000;
// While no show runs, input is looked at this often.
constexpr std::int64_t kIdleInputNs = 20'000'000;
constexpr std::uint16_t kEscapeKeystroke = 0x011B;

// The host's own keys never reach the show.
bool isFullscreenKey(int hidUsage, const KeyModifiers& mods) {
    return hidUsage == hid::f11 ||
           (mods.alt && (hidUsage == hid::enter || hidUsage == hid::padEnter));
}

// What the author's keys leave standing from one show to the next in the same player: the
// overlay stays on across restarts, and the name and script source of the show playing.
struct AuthorState {
    explicit AuthorState(const LiveOptions& options) : keys(options.authorKeys) {}

    // The feed handed out a show: take what it knows of it, and retitle the window when the
    // show comes from another file.
    void fed(LiveHost& host, ShowFeed& feed) {
        const FedShow* about = feed.about();
        if (!about) {
            return;
        }
        script = about->script;
        if (!about->name.empty() && about->name != title) {
            title = about->name;
            host.setTitle(title);
        }
    }

    bool keys;
    bool overlayOn = false;
    ScriptSource script;
    std::string title;
    Overlay overlay;
};

class LiveSession final : public MachineObserver, public ShowObserver, public LiveInput {
public:
    LiveSession(LiveHost& host, LiveSound* sound, ShowFeed* feed, const ShowImage& pristine,
                const ShowImage& running, AuthorState& author, FlashLimiter* limiter)
        : limiter_(limiter),
          host_(host),
          sound_(sound),
          feed_(feed),
          pristine_(pristine),
          running_(running),
          author_(author) {}

    void start(EmulatedPc& pc) {
        pc_ = &pc;
        pacer_.start(host_.nowNs(), pc.nowPs());
        if (sound_) {
            sound_->start(pacer_.wallAt(0));
        }
        // The DOS screen at once, before the machine's first refresh.
        view_.take(pc, 0);
        snapshotDueNs_ = host_.nowNs();
        snapshotFresh_ = true;
        presentDue();
    }

    // The show was abandoned, for the one takeNext() returns or because the user ended
    // marquee (closed()).
    bool abandoned() const { return ending_ != Ending::none; }
    bool closed() const { return ending_ == Ending::closing; }
    // Whether the last key the show was given was Esc: with --loop, the key that stops it.
    bool lastKeyWasEscape() const { return lastKeyEscape_; }
    std::unique_ptr<ShowImage> takeNext() { return std::move(next_); }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        checkStop();
        if (abandoned()) {
            return;
        }
        // What the monitor showed at this refresh, presented when its time comes; nothing
        // is, and nothing wakes for it, when the picture stands (unless the overlay, which
        // follows every refresh, is on).
        view_.take(pc, index);
        snapshotDueNs_ = pacer_.wallAt(pc.nowPs());
        snapshotFresh_ = snapshotFresh_ || view_.pending() || author_.overlayOn ||
                         (limiter_ && limiter_->pending());
        snapshotSeconds_ = pc.nowSeconds();
        snapshotState_ = {frames_, pc.nowPs(), running_.textPos.get(), false};
        snapshotRefresh_ = index;
        host_.scriptAt(running_.textPos.get());
        if (pause_ == Pause::stepping &&
            (stepByFrames_ ? frames_ > stepFrom_ || !inFrameLoop() : index > stepFrom_)) {
            pause_ = Pause::wanted;
        }
    }

    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        if (sound_ && !abandoned()) {
            sound_->change(timePs, sounding, divisor);
        }
    }

    void onKeyQuery(EmulatedPc& pc, std::uint64_t) override {
        if (abandoned() && pc.keysInBuffer() == 0) {
            pc.typeKey(kEscapeKeystroke);
        }
    }

    void onWait(EmulatedPc&, std::int64_t untilPs) override {
        checkStop();
        if (abandoned()) {
            drainWait();
            return;
        }
        // Nothing changes the speaker before the wait's end: its samples can go out now.
        if (sound_) {
            sound_->advance(untilPs);
        }
        host_.pollInput(*this);
        if (abandoned() || pollFeed() || (pause_ == Pause::wanted && !holdPaused())) {
            return;
        }
        for (;;) {
            const std::int64_t now = host_.nowNs();
            const std::uint64_t resyncs = pacer_.resyncs();
            std::int64_t wait = pacer_.waitNs(now, untilPs);
            if (pacer_.resyncs() != resyncs) {
                if (sound_) {
                    sound_->start(pacer_.wallAt(0));
                }
                snapshotDueNs_ = std::min(snapshotDueNs_, now);
            }
            // Behind the wall clock (as after a present that waited for the display's
            // refresh), the machine catches up first and the latest refresh is shown then:
            // a refresh not yet shown when a newer one completes is skipped, never queued.
            if (snapshotFresh_ && snapshotDueNs_ <= now + kEarlyPresentNs &&
                (wait > 0 || now - snapshotDueNs_ > kStalePresentNs)) {
                presentDue();
                continue;
            }
            if (wait == 0) {
                return;
            }
            // A short wait while no picture is due is not slept on its own: the machine runs
            // on, up to kLeadNs ahead of the wall clock, and its next sleep (for the next
            // refresh) makes up for it, one wake fewer. A picture due within the wait is
            // still presented on time.
            if (wait < kLeadNs && (!snapshotFresh_ || snapshotDueNs_ >= now + wait)) {
                return;
            }
            if (snapshotFresh_) {
                wait = std::min(wait, snapshotDueNs_ - now);
            }
            host_.sleepUntil(now + wait);
            checkStop();
            host_.pollInput(*this);
            if (abandoned() || pollFeed() || (pause_ == Pause::wanted && !holdPaused())) {
                return;
            }
        }
    }

    // ShowObserver
    void onOpened() override { frameLoop_ = FrameLoop::running; }
    void onFrame(std::uint64_t number) override { frames_ = number; }
    void onClosed() override { frameLoop_ = FrameLoop::ended; }

    // LiveInput
    void key(int hidUsage, KeyModifiers mods) override {
        if (isFullscreenKey(hidUsage, mods)) {
            host_.toggleFullscreen();
            return;
        }
        if (hidUsage == hid::f12) {
            if (view_.shown().width > 0) {
                host_.screenshot(view_.shown());
            }
            return;
        }
        // Keys for an abandoned show would only reach a machine about to be thrown away.
        if (abandoned()) {
            return;
        }
        if (const AuthorKey action = author_.keys ? authorKey(hidUsage, mods) : AuthorKey::none;
            action != AuthorKey::none) {
            authorAction(action);
            return;
        }
        if (const std::uint16_t stroke = biosKeystroke(hidUsage, mods)) {
            lastKeyEscape_ = hidUsage == hid::escape;
            pc_->typeKey(stroke);
        }
    }

    void redraw() override {
        const IndexedPicture shown = limiter_ ? limiter_->shown() : view_.shown();
        if (shown.width > 0) {
            host_.present(shown, nullptr);
        }
    }

    void close() override { endNow(); }

    void fileDropped(const std::string& path) override {
        if (!feed_ || abandoned()) {
            return;
        }
        if (std::unique_ptr<ShowImage> next = feed_->open(path)) {
            author_.fed(host_, *feed_);
            abandon(std::move(next));
        }
    }

private:
    bool inFrameLoop() const { return frameLoop_ == FrameLoop::running; }

    void authorAction(AuthorKey action) {
        switch (action) {
            case AuthorKey::pause:
                pause_ = pause_ == Pause::paused ? Pause::none : Pause::wanted;
                break;
            case AuthorKey::step:
                if (pause_ != Pause::paused) {
                    pause_ = Pause::wanted;
                    break;
                }
                // On to the refresh that shows the next show frame (the machine may have drawn
                // it already); outside the frame loop, the next refresh.
                stepByFrames_ = inFrameLoop();
                stepFrom_ = stepByFrames_ ? snapshotState_.frame : snapshotRefresh_;
                pause_ = Pause::stepping;
                break;
            case AuthorKey::restart:
                // The show as it was handed over, from the DOS prompt on a fresh machine.
                abandon(std::make_unique<ShowImage>(pristine_));
                break;
            case AuthorKey::overlay:
                author_.overlayOn = !author_.overlayOn;
                if (!author_.overlayOn) {
                    host_.overlay(nullptr);
                    overlayShown_ = false;
                } else {
                    updateOverlay();
                }
                redraw();
                break;
            case AuthorKey::none: break;
        }
    }

    // Formats the overlay for the refresh presented; true when its text changed.
    bool updateOverlay() {
        if (!author_.overlayOn) {
            return false;
        }
        OverlayState state = snapshotState_;
        state.paused = pause_ == Pause::paused;
        OverlayText text;
        formatOverlay(state, &author_.script, text);
        if (text == author_.overlay.text && overlayShown_) {
            return false;
        }
        author_.overlay.text = text;
        renderOverlay(text, author_.overlay.image);
        host_.overlay(&author_.overlay);
        overlayShown_ = true;
        return true;
    }

    // Holds the show inside its wait while paused: the picture of the latest refresh stays, the
    // sound falls silent, input and the feed are still looked at. False when the show was
    // abandoned meanwhile (a restart, a new build, the window closed).
    bool holdPaused() {
        pause_ = Pause::paused;
        if (sound_) {
            sound_->hold(true);
        }
        if (snapshotFresh_) {
            presentDue();
        }
        if (updateOverlay()) {
            redraw();
        }
        while (pause_ == Pause::paused && !abandoned()) {
            checkStop();
            host_.pollInput(*this);
            if (abandoned() || pause_ != Pause::paused || pollFeed()) {
                break;
            }
            host_.awaitInput(host_.nowNs() + kIdleInputNs);
        }
        if (pause_ == Pause::paused) {
            pause_ = Pause::none;
        }
        if (abandoned()) {
            return false;
        }
        // Virtual time carries on from where it stood, as if the pause had not been.
        const std::int64_t now = host_.nowNs();
        pacer_.start(now, pc_->nowPs());
        snapshotDueNs_ = std::min(snapshotDueNs_, now);
        if (sound_) {
            sound_->start(pacer_.wallAt(0));
            sound_->hold(false);
        }
        if (updateOverlay()) {
            redraw();
        }
        return true;
    }

    // True when a new show has come and this one is now abandoned.
    bool pollFeed() {
        if (!feed_) {
            return false;
        }
        const std::int64_t now = host_.nowNs();
        if (now < nextPollNs_) {
            return false;
        }
        std::unique_ptr<ShowImage> next = feed_->poll(now);
        nextPollNs_ = host_.nowNs() + kFeedPollNs;
        if (!next) {
            return false;
        }
        author_.fed(host_, *feed_);
        abandon(std::move(next));
        return true;
    }

    void abandon(std::unique_ptr<ShowImage> next) {
        next_ = std::move(next);
        ending_ = Ending::abandoned;
        snapshotFresh_ = false;
        abandonedAtNs_ = host_.nowNs();
        lastPumpNs_ = abandonedAtNs_;
        if (sound_) {
            sound_->fadeOut();
        }
    }

    // A wait of the abandoned show: no sleep, and only now and then a look at the input.
    void drainWait() {
        // Waits come by the million in a long delay; the clock is read for one in many.
        if (++drainWaits_ % 256 != 0) {
            return;
        }
        const std::int64_t now = host_.nowNs();
        if (now - lastPumpNs_ < kDrainPumpNs) {
            return;
        }
        lastPumpNs_ = now;
        host_.pollInput(*this);
        if (!drainNoticed_ && now - abandonedAtNs_ > kDrainNoticeNs) {
            drainNoticed_ = true;
            std::fprintf(stderr, ending_ == Ending::closing
                                     ? "marquee: the show is slow to end\n"
                                     : "marquee: the show is slow to end; the new one "
                                       "starts when it has\n");
        }
    }

    void presentDue() {
        snapshotFresh_ = false;
        // The overlay's text follows the refresh; a new text is drawn even over a picture that
        // stayed the same.
        const bool overlayChanged = updateOverlay();
        // Only what changed is drawn again; an unchanged picture not at all.
        IndexedPicture picture;
        const bool* changedRows = nullptr;
        bool fresh = view_.present(picture, changedRows);
        if (limiter_ && (fresh || limiter_->pending())) {
            // Colours held back move on towards the show's even while its picture stands.
            if (!fresh) {
                picture = view_.shown();
                fresh = true;
            }
            bool redrawAll = false;
            picture = limiter_->limit(picture, snapshotSeconds_, redrawAll);
            if (redrawAll) {
                changedRows = nullptr;
            }
        }
        const IndexedPicture shown = limiter_ ? limiter_->shown() : view_.shown();
        if (fresh) {
            host_.present(picture, changedRows);
        } else if (overlayChanged && shown.width > 0) {
            // The picture stands: the host draws it again with no row changed, and the overlay.
            host_.present(shown, unchanged_.data());
        }
    }

    void checkStop() {
        if (ending_ != Ending::closing && host_.stopRequested()) {
            endNow();
        }
    }

    void endNow() {
        if (ending_ == Ending::closing) {
            return;
        }
        host_.endNow();
        // The host lets the run end by itself: the show is let go as for a restart.
        abandon(nullptr);
        ending_ = Ending::closing;
    }

    FlashLimiter* limiter_;
    LiveHost& host_;
    LiveSound* sound_;
    ShowFeed* feed_;
    const ShowImage& pristine_;
    const ShowImage& running_;
    AuthorState& author_;
    EmulatedPc* pc_ = nullptr;
    // The frame loop, as the show reports it.
    enum class FrameLoop { before, running, ended };
    FrameLoop frameLoop_ = FrameLoop::before;
    std::uint64_t frames_ = 0;
    // The author's pause and step: a pause asked for is taken at the show's next wait; a step
    // runs on to its refresh (counted in show frames or in refreshes from stepFrom_), then
    // asks for the pause again.
    enum class Pause { none, wanted, paused, stepping };
    Pause pause_ = Pause::none;
    bool stepByFrames_ = false;
    std::uint64_t stepFrom_ = 0;
    // What the refresh last taken showed: its number, and the overlay's facts at its end.
    std::uint64_t snapshotRefresh_ = 0;
    OverlayState snapshotState_{0, 0, 0xFFFF, false};
    bool overlayShown_ = false;
    std::array<bool, kTextPixelHeight> unchanged_{};
    std::int64_t nextPollNs_ = 0;
    std::unique_ptr<ShowImage> next_;
    // Abandoned: let go for next_ (a restart, a new build, a dropped file); closing: the user
    // ended marquee, and the show is let go the same way.
    enum class Ending { none, abandoned, closing };
    Ending ending_ = Ending::none;
    std::int64_t abandonedAtNs_ = 0;
    std::int64_t lastPumpNs_ = 0;
    bool drainNoticed_ = false;
    bool lastKeyEscape_ = false;
    std::uint64_t drainWaits_ = 0;
    WallPacer pacer_;
    // What the monitor showed at the latest refresh, and when it is to be presented.
    MonitorView view_;
    // The virtual time of the refresh view_ holds last.
    double snapshotSeconds_ = 0.0;
    std::int64_t snapshotDueNs_ = 0;
    bool snapshotFresh_ = false;
};

// No show has built yet: a black picture until the feed offers one (true) or the user ends
// marquee (false) by closing the window, a key or a signal.
class Waiting final : public LiveInput {
public:
    Waiting(LiveHost& host, ShowFeed* feed, AuthorState& author)
        : host_(host), feed_(feed), author_(author) {}

    bool run(std::unique_ptr<ShowImage>& next) {
        redraw();
        std::int64_t nextPollNs = 0;
        for (;;) {
            if (host_.stopRequested()) {
                return false;
            }
            host_.pollInput(*this);
            if (ended_) {
                return false;
            }
            if (dropped_) {
                next = std::move(dropped_);
                return true;
            }
            const std::int64_t now = host_.nowNs();
            if (now >= nextPollNs) {
                next = feed_->poll(now);
                if (next) {
                    author_.fed(host_, *feed_);
                    return true;
                }
                nextPollNs = host_.nowNs() + kFeedPollNs;
            }
            host_.awaitInput(host_.nowNs() + kIdleInputNs);
        }
    }

    void key(int hidUsage, KeyModifiers mods) override {
        if (ended_) {
            return;
        }
        if (isFullscreenKey(hidUsage, mods)) {
            host_.toggleFullscreen();
        } else if (author_.keys && authorKey(hidUsage, mods) != AuthorKey::none) {
            // Nothing to pause or restart: the author's keys do not end the wait.
        } else if (hidUsage != hid::f12 && biosKeystroke(hidUsage, {}) != 0) {
            // A key ends marquee, as it would the show that is not there.
            ended_ = true;
        }
    }

    void redraw() override {
        if (!ended_) {
            host_.present({black_.data(), 320, 200, black_.data()}, nullptr);
        }
    }

    void close() override { ended_ = true; }

    void fileDropped(const std::string& path) override {
        if (ended_ || dropped_) {
            return;
        }
        dropped_ = feed_->open(path);
        if (dropped_) {
            author_.fed(host_, *feed_);
        }
    }

private:
    LiveHost& host_;
    ShowFeed* feed_;
    AuthorState& author_;
    std::unique_ptr<ShowImage> dropped_;
    // Index 0 everywhere, and a palette all black: the picture's bytes serve as both.
    std::vector<std::uint8_t> black_ = std::vector<std::uint8_t>(320 * 200, 0);
    bool ended_ = false;
};

}  // namespace

LiveResult runLive(LiveHost& host, LiveSound* sound, const ShowImage* first,
                   const LiveOptions& options, ShowFeed* feed) {
    LiveResult result;
    AuthorState author(options);
    if (first && feed && feed->about()) {
        author.script = feed->about()->script;
        author.title = feed->about()->name;
    }
    // `image` is the show as handed over; each run plays a copy, so a restart has it unchanged.
    std::unique_ptr<ShowImage> image = first ? std::make_unique<ShowImage>(*first) : nullptr;
    for (;;) {
        if (!image) {
            Waiting waiting(host, feed, author);
            if (!feed || !waiting.run(image)) {
                result.end = LiveEnd::closed;
                break;
            }
            continue;
        }
        MachineSettings settings = options.machine;
        if (feed && feed->about() && feed->about()->screen) {
            const MachineSettings& screen = *feed->about()->screen;
            settings.textScreen = screen.textScreen;
            settings.cursorRow = screen.cursorRow;
            settings.cursorColumn = screen.cursorColumn;
        }
        if (options.hostClock) {
            settings.startTicks = hostTimeOfDayTicks();
        }
        auto pc = std::make_unique<EmulatedPc>(settings);
        auto running = std::make_unique<ShowImage>(*image);
        // Each show starts with no flashes behind it.
        std::unique_ptr<FlashLimiter> limiter =
            options.reduceFlashing ? std::make_unique<FlashLimiter>() : nullptr;
        LiveSession session(host, sound, feed, *image, *running, author, limiter.get());
        session.start(*pc);
        pc->setObserver(&session);
        pc->loadProgram();
        Show show{*running, *pc, &session};
        runShow(show);
        pc->setObserver(nullptr);
        if (session.closed()) {
            result.end = LiveEnd::closed;
            break;
        }
        if (session.abandoned()) {
            image = session.takeNext();
            if (sound) {
                // The old sound fades out before the new machine's clock starts from zero.
                sound->fadeOut();
                host.sleepUntil(host.nowNs() + LiveSound::kFadeNs);
                sound->renew();
            }
            continue;
        }
        if (options.loop && !session.lastKeyWasEscape()) {
            // Again from the DOS prompt, with the sound's clock started afresh as for a
            // restart.
            if (sound) {
                sound->fadeOut();
                host.sleepUntil(host.nowNs() + LiveSound::kFadeNs);
                sound->renew();
            }
            continue;
        }
        result.end = LiveEnd::finished;
        result.exitCode = pc->exitCode();
        break;
    }
    return result;
}

}  // namespace marquee
