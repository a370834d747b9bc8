// The live session against a host that lives in virtual time: its clock moves only when the
// session sleeps or the host is slow, and input arrives at chosen moments.
#include "live/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "show/builtin_show.h"

namespace marquee {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

struct Input {
    std::int64_t atNs;
    enum { key, redraw, close } kind;
    int hidUsage = 0;
    KeyModifiers mods{};
};

class VirtualHost final : public LiveHost {
public:
    std::int64_t now = 5 * kNsPerSecond;  // any origin
    std::int64_t presentCostNs = 0;       // a present that waits for the display
    std::deque<Input> inputs;
    int presents = 0;
    int blackPresents = 0;
    int fullPresents = 0;
    int toggles = 0;
    int screenshots = 0;
    int ends = 0;
    int width = 0;
    int height = 0;

    // Plays like a device would while the host sleeps.
    LiveSound* sound = nullptr;
    bool heard = false;

    std::int64_t nowNs() override { return now; }
    void sleepUntil(std::int64_t wallNs) override {
        if (sound && wallNs > now) {
            std::vector<std::int16_t> out(static_cast<std::size_t>((wallNs - now) * 48 / kNsPerMs));
            sound->pull(out.data(), out.size(), now);
            heard = heard ||
                    std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
        }
        now = std::max(now, wallNs);
    }
    void awaitInput(std::int64_t wallNs) override {
        const std::int64_t until = inputs.empty() ? wallNs : std::min(wallNs, inputs.front().atNs);
        now = std::max(now, until);
    }
    void pollInput(LiveInput& input) override {
        while (!inputs.empty() && inputs.front().atNs <= now) {
            const Input in = inputs.front();
            inputs.pop_front();
            switch (in.kind) {
                case Input::key: input.key(in.hidUsage, in.mods); break;
                case Input::redraw: input.redraw(); break;
                case Input::close: input.close(); break;
            }
        }
    }
    bool stopRequested() override { return false; }
    void present(const IndexedPicture& picture, const bool* changedRows) override {
        ++presents;
        fullPresents += changedRows == nullptr ? 1 : 0;
        const std::uint8_t* palette = picture.palette8;
        blackPresents += std::all_of(
            picture.indices, picture.indices + picture.width * picture.height,
            [palette](std::uint8_t c) { return (palette[c * 3] | palette[c * 3 + 1] | palette[c * 3 + 2]) == 0; });
        width = picture.width;
        height = picture.height;
        now += presentCostNs;
    }
    void toggleFullscreen() override { ++toggles; }
    void screenshot(const IndexedPicture& picture) override {
        ++screenshots;
        const int w = picture.width;
        const int h = picture.height;
        EXPECT_TRUE((w == 320 && h == 200) || (w == 720 && h == 400));
    }
    void endNow() override { ++ends; }  // returns: the session lets the show go
};

Input keyAt(double seconds, int hidUsage, KeyModifiers mods = {}) {
    return {static_cast<std::int64_t>(seconds * kNsPerSecond), Input::key, hidUsage, mods};
}

// Offers the shows of a list at their moments.
class TimedFeed final : public ShowFeed {
public:
    std::deque<std::int64_t> offersNs;
    int offered = 0;
    std::unique_ptr<ShowImage> poll(std::int64_t wallNs) override {
        if (offersNs.empty() || wallNs < offersNs.front()) {
            return nullptr;
        }
        offersNs.pop_front();
        ++offered;
        auto image = std::make_unique<ShowImage>();
        copyBuiltinShow(*image);
        return image;
    }
};

class LivePlayer : public ::testing::Test {
protected:
    LivePlayer() { copyBuiltinShow(*image); }
    void schedule(std::initializer_list<Input> list) {
        for (Input in : list) {
            in.atNs += host.now;
            host.inputs.push_back(in);
        }
    }
    std::unique_ptr<ShowImage> image = std::make_unique<ShowImage>();
    VirtualHost host;
};

TEST_F(LivePlayer, RunsTheShowInStepWithTheHostClockUntilAKeyEndsIt) {
    const std::int64_t start = host.now;
    schedule({keyAt(4.0, hid::enter)});
    LiveSound sound(0.45);
    host.sound = &sound;
    const LiveResult r = runLive(host, &sound, image.get(), LiveOptions{});
    EXPECT_EQ(r.end, LiveEnd::finished);
    EXPECT_EQ(r.exitCode, 0);
    // The wall clock followed the show: past the key, by no more than its closing.
    EXPECT_GT(host.now - start, 4 * kNsPerSecond);
    EXPECT_LT(host.now - start, 15 * kNsPerSecond);
    EXPECT_GT(host.presents, 20);
    // Whole pictures only when the shape changes or the host lost it; otherwise changed rows.
    EXPECT_LT(host.fullPresents, host.presents / 2);
    // The speaker reached the device through the queue: the show plays a tune from the start.
    EXPECT_TRUE(host.heard);
}

TEST_F(LivePlayer, TheHostsOwnKeysNeverReachTheShow) {
    KeyModifiers alt;
    alt.alt = true;
    schedule({keyAt(1.0, hid::f11), keyAt(1.5, hid::enter, alt), keyAt(2.0, hid::padEnter, alt),
              keyAt(2.5, hid::f12), {3 * kNsPerSecond, Input::redraw}, keyAt(6.0, hid::space)});
    const std::int64_t start = host.now;
    const LiveResult r = runLive(host, nullptr, image.get(), LiveOptions{});
    EXPECT_EQ(r.end, LiveEnd::finished);
    EXPECT_EQ(host.toggles, 3);
    EXPECT_EQ(host.screenshots, 1);
    // Only the space ended the show.
    EXPECT_GT(host.now - start, 6 * kNsPerSecond);
}

TEST_F(LivePlayer, BehindTheWallClockTheLatestRefreshIsShownAndNoneQueue) {
    // Every present waits 40 ms for the display: the show stays in step with the clock and
    // shows what is due, never a backlog, so it ends when it would have with a fast display.
    const std::int64_t start = host.now;
    schedule({keyAt(4.0, hid::enter)});
    runLive(host, nullptr, image.get(), LiveOptions{});
    const std::int64_t fastEnd = host.now - start;
    VirtualHost slow;
    slow.presentCostNs = 40 * kNsPerMs;
    slow.inputs.push_back({slow.now + 4 * kNsPerSecond, Input::key, hid::enter});
    runLive(slow, nullptr, image.get(), LiveOptions{});
    EXPECT_NEAR(static_cast<double>(slow.now - start), static_cast<double>(fastEnd),
                60.0 * kNsPerMs);
    EXPECT_LE(slow.presents, static_cast<int>((slow.now - start) / (40 * kNsPerMs)) + 1);
    EXPECT_LT(slow.presents, host.presents);
}

TEST_F(LivePlayer, AHostThatLetsTheRunEndGetsItBackClosedAtOnce) {
    schedule({{2 * kNsPerSecond, Input::close}});
    const std::int64_t start = host.now;
    const LiveResult r = runLive(host, nullptr, image.get(), LiveOptions{});
    EXPECT_EQ(r.end, LiveEnd::closed);
    EXPECT_EQ(host.ends, 1);
    // The abandoned show ran out unseen, without sleeping.
    EXPECT_LT(host.now - start, 2 * kNsPerSecond + 100 * kNsPerMs);
}

TEST_F(LivePlayer, AFeedStartsFromBlackAndRestartsTheShowOnAFreshMachine) {
    TimedFeed feed;
    feed.offersNs = {host.now + 1 * kNsPerSecond, host.now + 3 * kNsPerSecond};
    const std::int64_t start = host.now;
    schedule({keyAt(0.5, hid::f11), keyAt(6.0, hid::enter)});
    LiveSound sound(0.45);
    const LiveResult r = runLive(host, &sound, nullptr, LiveOptions{}, &feed);
    EXPECT_EQ(r.end, LiveEnd::finished);
    EXPECT_EQ(feed.offered, 2);
    EXPECT_EQ(host.toggles, 1);  // while black
    EXPECT_GE(host.blackPresents, 1);
    // The second show began at 3 s and ran until the key at 6 s and its closing.
    EXPECT_GT(host.now - start, 6 * kNsPerSecond);
}

TEST_F(LivePlayer, WithNoShowAKeyOrClosingEndsTheWait) {
    for (const Input in : {keyAt(0.5, hid::a), Input{kNsPerSecond / 2, Input::close}}) {
        VirtualHost idle;
        idle.inputs.push_back({idle.now + in.atNs, in.kind, in.hidUsage});
        TimedFeed never;
        const LiveResult r = runLive(idle, nullptr, nullptr, LiveOptions{}, &never);
        EXPECT_EQ(r.end, LiveEnd::closed);
        EXPECT_EQ(idle.blackPresents, 1);
        EXPECT_LT(idle.now - VirtualHost{}.now, kNsPerSecond);
    }
}

}  // namespace
}  // namespace marquee
