#include "live/player.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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
// While no show runs, input is looked at this often.
constexpr std::int64_t kIdleInputNs = 20'000'000;
constexpr std::uint16_t kEscapeKeystroke = 0x011B;

// The host's own keys never reach the show.
bool isFullscreenKey(int hidUsage, const KeyModifiers& mods) {
    return hidUsage == hid::f11 ||
           (mods.alt && (hidUsage == hid::enter || hidUsage == hid::padEnter));
}

class LiveSession final : public MachineObserver, public LiveInput {
public:
    LiveSession(LiveHost& host, LiveSound* sound, ShowFeed* feed)
        : host_(host), sound_(sound), feed_(feed) {}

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
    bool abandoned() const { return abandoning_; }
    bool closed() const { return closing_; }
    std::unique_ptr<ShowImage> takeNext() { return std::move(next_); }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        checkStop();
        if (abandoning_) {
            return;
        }
        // What the monitor showed at this refresh, presented when its time comes.
        view_.take(pc, index);
        snapshotDueNs_ = pacer_.wallAt(pc.nowPs());
        snapshotFresh_ = true;
    }

    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        if (sound_ && !abandoning_) {
            sound_->change(timePs, sounding, divisor);
        }
    }

    void onKeyQuery(EmulatedPc& pc, std::uint64_t) override {
        if (abandoning_ && pc.keysInBuffer() == 0) {
            pc.typeKey(kEscapeKeystroke);
        }
    }

    void onWait(EmulatedPc&, std::int64_t untilPs) override {
        checkStop();
        if (abandoning_) {
            drainWait();
            return;
        }
        // Nothing changes the speaker before the wait's end: its samples can go out now.
        if (sound_) {
            sound_->advance(untilPs);
        }
        host_.pollInput(*this);
        if (abandoning_ || pollFeed()) {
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
            if (snapshotFresh_ && snapshotDueNs_ <= now &&
                (wait > 0 || now - snapshotDueNs_ > kStalePresentNs)) {
                presentDue();
                continue;
            }
            if (wait == 0) {
                return;
            }
            if (snapshotFresh_) {
                wait = std::min(wait, snapshotDueNs_ - now);
            }
            host_.sleepUntil(now + wait);
            checkStop();
            host_.pollInput(*this);
            if (abandoning_ || pollFeed()) {
                return;
            }
        }
    }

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
        if (abandoning_) {
            return;
        }
        if (const std::uint16_t stroke = biosKeystroke(hidUsage, mods)) {
            pc_->typeKey(stroke);
        }
    }

    void redraw() override {
        if (view_.shown().width > 0) {
            host_.present(view_.shown(), nullptr);
        }
    }

    void close() override { endNow(); }

private:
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
        abandon(std::move(next));
        return true;
    }

    void abandon(std::unique_ptr<ShowImage> next) {
        next_ = std::move(next);
        abandoning_ = true;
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
            std::fprintf(stderr, closing_ ? "marquee: the show is slow to end\n"
                                          : "marquee: the show is slow to end; the new one "
                                            "starts when it has\n");
        }
    }

    void presentDue() {
        snapshotFresh_ = false;
        // Only what changed is drawn again; an unchanged picture not at all.
        IndexedPicture picture;
        const bool* changedRows = nullptr;
        if (view_.present(picture, changedRows)) {
            host_.present(picture, changedRows);
        }
    }

    void checkStop() {
        if (!closing_ && host_.stopRequested()) {
            endNow();
        }
    }

    void endNow() {
        if (closing_) {
            return;
        }
        host_.endNow();
        // The host lets the run end by itself: the show is let go as for a restart.
        closing_ = true;
        abandon(nullptr);
    }

    LiveHost& host_;
    LiveSound* sound_;
    ShowFeed* feed_;
    EmulatedPc* pc_ = nullptr;
    std::int64_t nextPollNs_ = 0;
    std::unique_ptr<ShowImage> next_;
    bool abandoning_ = false;
    bool closing_ = false;
    std::int64_t abandonedAtNs_ = 0;
    std::int64_t lastPumpNs_ = 0;
    bool drainNoticed_ = false;
    std::uint64_t drainWaits_ = 0;
    WallPacer pacer_;
    // What the monitor showed at the latest refresh, and when it is to be presented.
    MonitorView view_;
    std::int64_t snapshotDueNs_ = 0;
    bool snapshotFresh_ = false;
};

// No show has built yet: a black picture until the feed offers one (true) or the user ends
// marquee (false) by closing the window, a key or a signal.
class Waiting final : public LiveInput {
public:
    explicit Waiting(LiveHost& host) : host_(host) {}

    bool run(ShowFeed& feed, std::unique_ptr<ShowImage>& next) {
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
            const std::int64_t now = host_.nowNs();
            if (now >= nextPollNs) {
                next = feed.poll(now);
                if (next) {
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

private:
    LiveHost& host_;
    // Index 0 everywhere, and a palette all black: the picture's bytes serve as both.
    std::vector<std::uint8_t> black_ = std::vector<std::uint8_t>(320 * 200, 0);
    bool ended_ = false;
};

}  // namespace

LiveResult runLive(LiveHost& host, LiveSound* sound, const ShowImage* first,
                   const LiveOptions& options, ShowFeed* feed) {
    LiveResult result;
    std::unique_ptr<ShowImage> image = first ? std::make_unique<ShowImage>(*first) : nullptr;
    for (;;) {
        if (!image) {
            Waiting waiting(host);
            if (!feed || !waiting.run(*feed, image)) {
                result.end = LiveEnd::closed;
                break;
            }
            continue;
        }
        MachineSettings settings = options.machine;
        if (options.hostClock) {
            settings.startTicks = hostTimeOfDayTicks();
        }
        auto pc = std::make_unique<EmulatedPc>(settings);
        LiveSession session(host, sound, feed);
        session.start(*pc);
        pc->setObserver(&session);
        pc->loadProgram();
        Show show{*image, *pc, nullptr};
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
        result.end = LiveEnd::finished;
        result.exitCode = pc->exitCode();
        break;
    }
    return result;
}

}  // namespace marquee
