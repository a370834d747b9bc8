// The live session against a host that lives in virtual time: its clock moves only when the
// session sleeps or the host is slow, and input arrives at chosen moments.
#include "live/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "record/flash_analyser.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

struct Input {
    std::int64_t atNs;
    enum { key, redraw, close, drop } kind;
    int hidUsage = 0;
    KeyModifiers mods{};
    std::string path = {};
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
            heard =
                heard || std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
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
                case Input::drop: input.fileDropped(in.path); break;
            }
        }
    }
    bool stopRequested() override { return false; }
    // When set, what is presented, as the host keeps it (only the rows flagged change), goes
    // through the flash check's analyser at the host's time.
    FlashAnalyser* check = nullptr;
    bool flashed = false;
    std::vector<std::uint8_t> kept;

    void present(const IndexedPicture& picture, const bool* changedRows) override {
        if (check) {
            const auto w = static_cast<std::size_t>(picture.width);
            kept.resize(w * static_cast<std::size_t>(picture.height));
            for (int y = 0; y < picture.height; ++y) {
                if (!changedRows || changedRows[y]) {
                    std::memcpy(kept.data() + y * w, picture.indices + y * w, w);
                }
            }
            flashed =
                flashed || check
                               ->add(static_cast<double>(now) / kNsPerSecond,
                                     {kept.data(), picture.width, picture.height, picture.palette8})
                               .any();
        }
        ++presents;
        fullPresents += changedRows == nullptr ? 1 : 0;
        const std::uint8_t* palette = picture.palette8;
        blackPresents +=
            std::all_of(picture.indices, picture.indices + picture.width * picture.height,
                        [palette](std::uint8_t c) {
                            return (palette[c * 3] | palette[c * 3 + 1] | palette[c * 3 + 2]) == 0;
                        });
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

    // The overlay's texts as they changed, each with the wall time it came at.
    struct Shown {
        std::int64_t atNs;
        std::string first;
        std::string second;
    };
    std::vector<Shown> overlays;
    int overlaysOff = 0;
    std::vector<std::string> titles;
    void overlay(const Overlay* o) override {
        if (!o) {
            ++overlaysOff;
            return;
        }
        overlays.push_back({now, o->text.lines[0].data(), o->text.lines[1].data()});
    }
    void setTitle(const std::string& name) override { titles.push_back(name); }
};

Input keyAt(double seconds, int hidUsage, KeyModifiers mods = {}) {
    return {static_cast<std::int64_t>(seconds * kNsPerSecond), Input::key, hidUsage, mods};
}

constexpr int letter(char c) { return hid::a + (c - 'a'); }

// An author's key: Ctrl+Shift and a letter.
Input authorAt(double seconds, char c) {
    KeyModifiers mods;
    mods.ctrl = true;
    mods.shift = true;
    return keyAt(seconds, letter(c), mods);
}

Input dropAt(double seconds, std::string path) {
    return {static_cast<std::int64_t>(seconds * kNsPerSecond), Input::drop, 0, {}, std::move(path)};
}

// The frame number an overlay text gives ("frame 123  4.56 s").
std::uint64_t frameOf(const std::string& line) {
    return std::stoull(line.substr(line.find(' ') + 1));
}
double secondsOf(const std::string& line) {
    const std::size_t numberEnd = line.find(' ', line.find(' ') + 1);
    return std::stod(line.substr(numberEnd + 2));
}

// Offers the shows of a list at their moments.
class TimedFeed final : public ShowFeed {
public:
    std::deque<std::int64_t> offersNs;
    int offered = 0;
    // Dropped files that hold a show; any other name holds none.
    std::vector<std::string> shows;
    std::vector<std::string> opened;
    FedShow fed;
    std::unique_ptr<ShowImage> open(const std::string& path) override {
        opened.push_back(path);
        if (std::find(shows.begin(), shows.end(), path) == shows.end()) {
            return nullptr;
        }
        fed.name = path;
        auto image = std::make_unique<ShowImage>();
        copyBuiltinShow(*image);
        return image;
    }
    const FedShow* about() const override { return &fed; }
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

// A show that switches its background between white and black four times a second flashes
// in the window as it is, and not with reduced flashing.
TEST_F(LivePlayer, ReducedFlashingHoldsBackWhatTheCheckWouldFlag) {
    std::string script;
    for (int i = 0; i < 6; ++i) {
        script += "[Pc 0,63,63,63][Sw 5][Pc 0,0,0,0][Sw 5]";
    }
    script += "Hello [END]";
    std::memset(image->scriptText, 0, kScriptBytes);
    std::memcpy(image->scriptText, script.data(), script.size());
    // The whole picture in entry 0.
    std::memset(image->picturePixels, 0, sizeof image->picturePixels);
    for (const bool reduce : {false, true}) {
        VirtualHost h;
        FlashAnalyser check;
        h.check = &check;
        h.inputs.push_back(keyAt(6.0, hid::enter));
        h.inputs.back().atNs += h.now;
        LiveOptions options;
        options.reduceFlashing = reduce;
        EXPECT_EQ(runLive(h, nullptr, image.get(), options).end, LiveEnd::finished);
        EXPECT_EQ(h.flashed, !reduce) << (reduce ? "reduced" : "as it is");
    }
}

TEST_F(LivePlayer, TheHostsOwnKeysNeverReachTheShow) {
    KeyModifiers alt;
    alt.alt = true;
    schedule({keyAt(1.0, hid::f11),
              keyAt(1.5, hid::enter, alt),
              keyAt(2.0, hid::padEnter, alt),
              keyAt(2.5, hid::f12),
              {3 * kNsPerSecond, Input::redraw},
              keyAt(6.0, hid::space)});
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

TEST_F(LivePlayer, LoopStartsTheShowAgainUntilEscEndsItOrTheWindowCloses) {
    LiveOptions loop;
    loop.loop = true;
    const std::int64_t start = host.now;
    // Enter ends the first round and a space the second; each starts the show again. Esc
    // ends the third, and the player.
    schedule({keyAt(4.0, hid::enter), keyAt(20.0, hid::space), keyAt(40.0, hid::escape)});
    LiveResult r = runLive(host, nullptr, image.get(), loop);
    EXPECT_EQ(r.end, LiveEnd::finished);
    EXPECT_GT(host.now - start, 40 * kNsPerSecond);
    EXPECT_LT(host.now - start, 55 * kNsPerSecond);

    VirtualHost closing;
    const std::int64_t from = closing.now;
    closing.inputs = {{from + 4 * kNsPerSecond, Input::key, hid::enter},
                      {from + 30 * kNsPerSecond, Input::close}};
    r = runLive(closing, nullptr, image.get(), loop);
    EXPECT_EQ(r.end, LiveEnd::closed);
    EXPECT_LT(closing.now - from, 31 * kNsPerSecond);
}

TEST_F(LivePlayer, WithNoShowAKeyOrClosingEndsTheWait) {
    for (const Input& in : {keyAt(0.5, hid::a), Input{kNsPerSecond / 2, Input::close}}) {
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

namespace marquee {
namespace {

LiveOptions authorOptions(bool keys) {
    LiveOptions options;
    options.authorKeys = keys;
    return options;
}

TEST(LivePlayerAuthor, PauseHoldsTheShowAndEachStepMovesItOneFrame) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    // The pause falls at several moments of a frame (a frame is 28.5 ms): wherever it lands,
    // each step shows the next frame.
    for (const double phase : {0.0, 0.007, 0.014, 0.021}) {
        VirtualHost host;
        const std::int64_t start = host.now;
        // Overlay on at 6 s (in the frame loop), pause at 7 s, three steps, resume at 12 s.
        for (Input in : {authorAt(6.0, 'o'), authorAt(7.0 + phase, 'p'), authorAt(8.0, 's'),
                         authorAt(9.0, 's'), authorAt(10.0, 's'), authorAt(12.0, 'p'),
                         keyAt(14.0, hid::enter)}) {
            in.atNs += start;
            host.inputs.push_back(in);
        }
        LiveSound sound(0.45);
        const LiveResult r = runLive(host, &sound, image.get(), authorOptions(true));
        EXPECT_EQ(r.end, LiveEnd::finished);
        // The texts shown while paused, one for the pause and one after each step.
        std::vector<const VirtualHost::Shown*> paused;
        for (const auto& o : host.overlays) {
            if (o.first.find("paused") != std::string::npos) {
                paused.push_back(&o);
            }
        }
        ASSERT_EQ(paused.size(), 4u) << phase;
        const std::uint64_t held = frameOf(paused[0]->first);
        EXPECT_GT(held, 0u) << "paused outside the frame loop: " << paused[0]->first;
        for (std::size_t i = 0; i < paused.size(); ++i) {
            EXPECT_EQ(frameOf(paused[i]->first), held + i) << phase << ": " << paused[i]->first;
            EXPECT_NE(paused[i]->second.find("script byte "), std::string::npos)
                << paused[i]->second;
        }
        // A step goes on to the next frame's first refresh: two refreshes a frame between
        // steps (the overlay rounds to hundredths). The pause itself shows the latest refresh
        // the machine reached, either of its frame's two.
        EXPECT_NEAR(secondsOf(paused[3]->first) - secondsOf(paused[1]->first), 2 * 2 / 70.086,
                    0.011)
            << phase;
        const double firstStep = secondsOf(paused[1]->first) - secondsOf(paused[0]->first);
        EXPECT_GT(firstStep, 1 / 70.086 - 0.011) << phase;
        EXPECT_LT(firstStep, 2 / 70.086 + 0.011) << phase;
        // Nothing moved in the five seconds held but the steps: emulated time follows the
        // wall clock before the pause and lags it by that much after.
        const double heldSeconds = 5.0 - phase - 3 * 2 / 70.086;
        int before = 0;
        int after = 0;
        for (const auto& o : host.overlays) {
            const double wall = static_cast<double>(o.atNs - start) / kNsPerSecond;
            const double lag = wall - secondsOf(o.first);
            if (wall < 7.0) {
                EXPECT_NEAR(lag, 0.0, 0.05) << o.first << " at " << wall;
                ++before;
            } else if (wall > 12.1) {
                EXPECT_NEAR(lag, heldSeconds, 0.05) << o.first << " at " << wall;
                ++after;
            }
        }
        EXPECT_GT(before, 10);
        EXPECT_GT(after, 10);
    }
}

TEST_F(LivePlayer, AuthorKeysReachTheShowUnlessAsked) {
    // Without author keys, Ctrl+Shift+P is a key like any other and ends the show.
    schedule({authorAt(3.0, 'p'), keyAt(9.0, hid::enter)});
    const std::int64_t start = host.now;
    runLive(host, nullptr, image.get(), authorOptions(false));
    EXPECT_LT(host.now - start, 9 * kNsPerSecond);
    EXPECT_TRUE(host.overlays.empty());
}

TEST_F(LivePlayer, RestartBeginsTheSameShowAgainAndTheOverlayStaysOn) {
    schedule({authorAt(1.0, 'o'), authorAt(7.0, 'r'), authorAt(8.0, 'o'), authorAt(8.5, 'o'),
              keyAt(11.0, hid::enter)});
    const std::int64_t start = host.now;
    runLive(host, nullptr, image.get(), authorOptions(true));
    // The emulated clock went back to the start at 7 s, with the overlay still on.
    bool restarted = false;
    double last = 0.0;
    for (const auto& o : host.overlays) {
        const double t = secondsOf(o.first);
        if (o.atNs - start > 7 * kNsPerSecond && t + 5.0 < last) {
            restarted = true;
            EXPECT_EQ(frameOf(o.first), 0u) << o.first;
        }
        last = t;
    }
    EXPECT_TRUE(restarted);
    EXPECT_EQ(host.overlaysOff, 1);
    // The second show ran from 7 s to the key at 11 s, then closed.
    EXPECT_GT(host.now - start, 11 * kNsPerSecond);
}

TEST_F(LivePlayer, ADroppedShowStartsAndRetitlesTheWindowAndOtherFilesChangeNothing) {
    TimedFeed feed;
    feed.shows = {"other.show"};
    schedule({dropAt(2.0, "notes.txt"), dropAt(3.0, "other.show"), keyAt(6.0, hid::enter)});
    const std::int64_t start = host.now;
    const LiveResult r = runLive(host, nullptr, image.get(), authorOptions(false), &feed);
    EXPECT_EQ(r.end, LiveEnd::finished);
    EXPECT_EQ(feed.opened, (std::vector<std::string>{"notes.txt", "other.show"}));
    EXPECT_EQ(host.titles, std::vector<std::string>{"other.show"});
    EXPECT_GT(host.now - start, 6 * kNsPerSecond);

    // Dropped on the black window of a watch whose first build failed: it starts.
    VirtualHost idle;
    idle.inputs.push_back({idle.now + kNsPerSecond, Input::drop, 0, {}, "other.show"});
    idle.inputs.push_back({idle.now + 4 * kNsPerSecond, Input::key, hid::enter});
    TimedFeed never;
    never.shows = {"other.show"};
    const LiveResult fromBlack = runLive(idle, nullptr, nullptr, authorOptions(true), &never);
    EXPECT_EQ(fromBlack.end, LiveEnd::finished);
    EXPECT_EQ(idle.titles, std::vector<std::string>{"other.show"});
}

TEST_F(LivePlayer, ANewBuildRestartsEvenAPausedShow) {
    TimedFeed feed;
    feed.offersNs = {host.now + 4 * kNsPerSecond};
    schedule({authorAt(2.0, 'p'), keyAt(9.0, hid::enter)});
    const std::int64_t start = host.now;
    const LiveResult r = runLive(host, nullptr, image.get(), authorOptions(true), &feed);
    EXPECT_EQ(r.end, LiveEnd::finished);
    EXPECT_EQ(feed.offered, 1);
    EXPECT_GT(host.now - start, 9 * kNsPerSecond);
}

}  // namespace
}  // namespace marquee
