// The web page's host: the show on the emulated PC, driven from the browser's event loop.
//
// Live, the shared live player (live/player.h) runs the show against performance.now(); this
// host gives it the page's clock, keys and canvas. runShow is a blocking program, so each of
// the host's waits returns to the event loop (Asyncify unwinds the stack and rewinds it when
// the page calls back) until the next animation frame. In virtual time (#virtual) the host
// drives the emulated PC itself, as fast as the page allows, and hands every refresh and every
// sample to the page.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "layout/show_image.h"
#include "live/bios_keys.h"
#include "live/flash_limiter.h"
#include "live/host.h"
#include "live/picture.h"
#include "live/player.h"
#include "live/sharp_scale.h"
#include "live/sound.h"
#include "live/speaker_synth.h"
#include "platform/emulated_pc.h"
#include "platform/monitor.h"
#include "scroll/script_pieces.h"
#include "show/show.h"

// What the page provides (web/library.js).
extern "C" {
// Returns to the event loop; resumes at the next animation frame (live) or at the next turn.
void mq_next_turn(int frame);
// The scaled picture of a `sourceWidth` x `sourceHeight` monitor image is ready: `pixels`
// holds width x height RGBA pixels, of which rows [first, end) changed.
void mq_present(const std::uint32_t* pixels, int width, int height, int first, int end,
                int sourceWidth, int sourceHeight);
// Refresh `index` as the monitor shows it (virtual time only): width x height RGB pixels.
// Nonzero when the page wants its turn at once (it paused there).
int mq_refresh(double index, const std::uint8_t* rgb, int width, int height);
// Speaker samples at 48 kHz for the page's audio thread (live) or its record (virtual).
void mq_sound(const std::int16_t* samples, int count);
// How many samples the audio thread holds unplayed, or -1 while the page has no sound.
int mq_sound_queued();
void mq_toggle_fullscreen();
// The program has exited with `code`; its last picture stays.
void mq_ended(int code);
// The page's clock for the show, in milliseconds: the browser's, less the time the page was
// paused, so that a pause stops the emulated PC where it stands.
double mq_now();
// The script reader has moved on to textPos `position` (reported at a refresh, when moved).
void mq_script_at(int position);
}

namespace marquee {
namespace {

std::int64_t pageNowNs() { return static_cast<std::int64_t>(mq_now() * 1e6); }

// Tells the page where the script reader stands, once for each place.
class ScriptPosition {
public:
    void at(std::uint16_t position) {
        if (position != last_) {
            last_ = position;
            mq_script_at(position);
        }
    }
    void reset() { last_ = -1; }

private:
    int last_ = -1;
};

// The canvas: the sharp 4:3 scaler at the canvas's size in device pixels, drawn from the last
// monitor picture, which it keeps (indices and palette) so that a resize can draw it again.
class Canvas {
public:
    void resize(int width, int height) {
        width_ = std::max(width, 0);
        height_ = std::max(height, 0);
        out_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                    0xFF000000u);
        if (last_.width > 0) {
            scaleAndPresent(nullptr);
        }
    }

    void draw(const IndexedPicture& picture, const bool* changedRows) {
        const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
        std::memcpy(indices_.data(), picture.indices, count);
        std::memcpy(palette8_.data(), picture.palette8, palette8_.size());
        if (picture.width != last_.width || picture.height != last_.height) {
            changedRows = nullptr;
        }
        last_ = {indices_.data(), picture.width, picture.height, palette8_.data()};
        // Where the changed rows changed holds for this picture only; a redraw on a resize
        // draws whole rows.
        last_.changedColumns = changedRows ? picture.changedColumns : nullptr;
        scaleAndPresent(changedRows);
        last_.changedColumns = nullptr;
    }

private:
    void scaleAndPresent(const bool* changedRows) {
        if (out_.empty()) {
            return;
        }
        // ImageData holds the bytes R, G, B, A in memory order.
        const PixelTable table = pixelTable(last_.palette8, PixelLayout::xbgr);
        scaler_.configure(last_.width, last_.height, width_, height_);
        const SharpScaler::Rows rows =
            scaler_.scale(last_, table, out_.data(), width_, changedRows);
        mq_present(out_.data(), width_, height_, rows.first, rows.end, last_.width, last_.height);
    }

    SharpScaler scaler_;
    std::vector<std::uint32_t> out_;
    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(kMonitorMaxPixels);
    std::array<std::uint8_t, 256 * 3> palette8_{};
    IndexedPicture last_;
    int width_ = 0;
    int height_ = 0;
};

// Keys typed on the page, waiting for the player to take them.
struct TypedKey {
    int usage;
    KeyModifiers mods;
};

class KeyQueue {
public:
    void push(int usage, KeyModifiers mods) {
        if (count_ < keys_.size()) {
            keys_[count_++] = {usage, mods};
        }
    }
    template <typename F>
    void drain(F&& take) {
        for (std::size_t i = 0; i < count_; ++i) {
            take(keys_[i]);
        }
        count_ = 0;
    }

private:
    std::array<TypedKey, 32> keys_{};
    std::size_t count_ = 0;
};

// The live player's host in a page with one thread.
class PageHost final : public LiveHost {
public:
    // From a speaker change to the audio thread's output. The page hands samples over once an
    // animation frame, so the audio thread holds about two frames of them (kQueueSamples), to
    // play on through one frame the browser drops; the rest is the time for the show's thread
    // to have made them.
    static constexpr std::int64_t kLatencySamples = 2304;  // 48 ms
    static constexpr int kQueueSamples = 1728;             // 36 ms
    // A machine that is behind (it never waits long enough to sleep) still gives the page a
    // turn this often, so that the page stays responsive.
    static constexpr std::int64_t kLongestTurnNs = 50'000'000;

    PageHost(Canvas& canvas, KeyQueue& keys, LiveSound& sound, ScriptPosition& script,
             const bool& stop)
        : canvas_(canvas), keys_(keys), sound_(sound), script_(script), stop_(stop) {}

    std::int64_t nowNs() override { return pageNowNs(); }
    void sleepUntil(std::int64_t wallNs) override {
        do {
            yield(1);
        } while (pageNowNs() < wallNs);
    }
    void awaitInput(std::int64_t wallNs) override { sleepUntil(wallNs); }
    void pollInput(LiveInput& input) override {
        if (pageNowNs() - lastTurnNs_ > kLongestTurnNs) {
            yield(0);
        }
        keys_.drain([&input](const TypedKey& k) { input.key(k.usage, k.mods); });
    }
    // The page's restart: the running show is abandoned and the run ends.
    bool stopRequested() override { return stop_; }
    void scriptAt(std::uint16_t textPos) override { script_.at(textPos); }
    void present(const IndexedPicture& picture, const bool* changedRows) override {
        canvas_.draw(picture, changedRows);
    }
    void toggleFullscreen() override { mq_toggle_fullscreen(); }
    // F12 belongs to the browser (its developer tools): the page never passes it on.
    void screenshot(const IndexedPicture&) override {}
    // A page is closed by closing its tab, which ends everything: nothing to do here.
    void endNow() override {}

private:
    // Sound for the audio thread, then a turn of the event loop.
    void yield(int frame) {
        feedSound();
        mq_next_turn(frame);
        lastTurnNs_ = pageNowNs();
    }

    // Tops the audio thread's queue up to kQueueSamples, timed from when it will reach the
    // new samples. Without sound the samples are taken all the same and dropped, so the
    // queue keeps in step with the clock for when sound comes on.
    void feedSound() {
        const int queued = mq_sound_queued();
        const std::int64_t now = pageNowNs();
        std::size_t need;
        std::int64_t fromNs;
        if (queued < 0) {
            need = static_cast<std::size_t>((now - lastFeedNs_) * SpeakerSynth::kSampleRate /
                                            1'000'000'000);
            fromNs = now;
        } else {
            need = static_cast<std::size_t>(std::max(0, kQueueSamples - queued));
            fromNs =
                now + static_cast<std::int64_t>(queued) * 1'000'000'000 / SpeakerSynth::kSampleRate;
        }
        lastFeedNs_ = now;
        need = std::min(need, buffer_.size());
        if (need == 0) {
            return;
        }
        sound_.pull(buffer_.data(), need, fromNs);
        if (queued >= 0) {
            mq_sound(buffer_.data(), static_cast<int>(need));
        }
    }

    Canvas& canvas_;
    KeyQueue& keys_;
    LiveSound& sound_;
    ScriptPosition& script_;
    const bool& stop_;
    std::int64_t lastTurnNs_ = pageNowNs();
    std::int64_t lastFeedNs_ = pageNowNs();
    std::array<std::int16_t, 4096> buffer_{};
};

// Enter, as the BIOS stores it: typed by virtual runs at a given keyboard query.
constexpr std::uint16_t kEnterKey = 0x1C0D;
// A virtual run gives the page a turn this often (wall milliseconds).
constexpr double kVirtualSliceMs = 12.0;

class SoundRecord final : public SpeakerSynth::Sink {
public:
    void samples(const std::int16_t* data, std::size_t count) override {
        mq_sound(data, static_cast<int>(count));
    }
};

// A run in virtual time, as fast as the page allows: every refresh and every sample to the
// page, the picture now and then, Enter at keyboard query `keyQuery`. With `limiter`, each
// refresh as the page shows it with its flashing held back.
class VirtualRun final : public MachineObserver {
public:
    VirtualRun(Canvas& canvas, KeyQueue& keys, std::uint64_t keyQuery, const ShowImage& image,
               ScriptPosition& script, FlashLimiter* limiter)
        : canvas_(canvas),
          keys_(keys),
          keyQuery_(keyQuery),
          image_(image),
          script_(script),
          limiter_(limiter) {}

    void finish(EmulatedPc& pc) {
        synth_.finish(pc.nowPs(), sound_);
        drawLatest();
    }

    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        const MonitorFrame frame =
            renderMonitorIndexed(pc, index, {indices_.data(), kMonitorMaxPixels}, palette8_);
        latest_ = {indices_.data(), frame.width, frame.height, palette8_.data()};
        if (limiter_) {
            bool redrawAll = false;
            latest_ = limiter_->limit(latest_, pc.nowSeconds(), redrawAll);
        }
        pictureRgb(latest_, rgb_.data());
        script_.at(image_.textPos.get());
        if (mq_refresh(static_cast<double>(index), rgb_.data(), latest_.width, latest_.height)) {
            turn(pc);
        }
    }
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        synth_.change(timePs, sounding, divisor, sound_);
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (index == keyQuery_) {
            pc.typeKey(kEnterKey);
        }
    }
    void onWait(EmulatedPc& pc, std::int64_t) override {
        if (emscripten_get_now() - sliceStart_ >= kVirtualSliceMs) {
            turn(pc);
        }
    }

private:
    // The page's turn of the event loop, with the picture brought up to date first; keys
    // typed meanwhile reach the machine after it.
    void turn(EmulatedPc& pc) {
        drawLatest();
        mq_next_turn(0);
        sliceStart_ = emscripten_get_now();
        keys_.drain([&pc](const TypedKey& k) {
            if (const std::uint16_t stroke = biosKeystroke(k.usage, k.mods)) {
                pc.typeKey(stroke);
            }
        });
    }

    void drawLatest() {
        if (latest_.width > 0) {
            canvas_.draw(latest_, nullptr);
        }
    }

    Canvas& canvas_;
    KeyQueue& keys_;
    std::uint64_t keyQuery_;
    const ShowImage& image_;
    ScriptPosition& script_;
    FlashLimiter* limiter_;
    double sliceStart_ = emscripten_get_now();
    SpeakerSynth synth_;
    SoundRecord sound_;
    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(kMonitorMaxPixels);
    std::array<std::uint8_t, 768> palette8_{};
    std::vector<std::uint8_t> rgb_ = std::vector<std::uint8_t>(kMonitorMaxBytes);
    IndexedPicture latest_;
};

ShowImage pristine;  // the image as the page carries it; every run starts from a copy
MachineSettings settings = defaultMachineSettings();
Canvas canvas;
KeyQueue keys;
ScriptPosition script;
bool running = false;
bool stopping = false;

KeyModifiers modifiersFrom(int bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0};
}

}  // namespace
}  // namespace marquee

using namespace marquee;

extern "C" {

// Where the page puts the show image (kShowImageBytes) before the first run.
EMSCRIPTEN_KEEPALIVE std::uint8_t* mq_image() { return pristine.bytes(); }

// Where the page puts its own DOS screen (kTextScreenBytes), with the cursor's place.
EMSCRIPTEN_KEEPALIVE std::uint8_t* mq_text_screen() { return settings.textScreen.data(); }
EMSCRIPTEN_KEEPALIVE void mq_set_cursor(int row, int column) {
    settings.cursorRow = static_cast<std::uint8_t>(std::clamp(row, 0, 24));
    settings.cursorColumn = static_cast<std::uint8_t>(std::clamp(column, 0, 79));
}

// The show's text pieces (scroll/script_pieces.h) of the image the page put in: for each, its
// textPos and its length (16 bits each, little-endian) and its bytes; then 0xFFFF.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mq_script_pieces() {
    static std::vector<std::uint8_t> out;
    out.clear();
    const auto put16 = [](std::size_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    for (const ScriptPiece& piece : scriptPieces(pristine)) {
        // A piece is at most the script's 7000 bytes.
        put16(piece.position);
        put16(piece.text.size());
        out.insert(out.end(), piece.text.begin(), piece.text.end());
    }
    put16(0xFFFF);
    return out.data();
}

// The canvas's size in device pixels; the picture is drawn again at once.
EMSCRIPTEN_KEEPALIVE void mq_resize(int width, int height) { canvas.resize(width, height); }

// A key on the page: its USB HID usage, and modifier bits 1 Shift, 2 Ctrl, 4 Alt, 8 Caps
// Lock, 16 Num Lock. Returns whether the BIOS stores a keystroke for it (the page then keeps
// the key from the browser).
EMSCRIPTEN_KEEPALIVE int mq_key(int usage, int modifiers) {
    const KeyModifiers mods = modifiersFrom(modifiers);
    const bool stored = biosKeystroke(usage, mods) != 0;
    if (stored && running) {
        keys.push(usage, mods);
    }
    return stored;
}

// Runs the show from the DOS prompt to its exit: live against the page's clock, or in
// virtual time as fast as the page allows (Enter typed at keyboard query `keyQuery`), with
// the picture's flashing held back when `reduceFlashing` is nonzero. The page hears of the
// end through mq_ended.
EMSCRIPTEN_KEEPALIVE void mq_run(int live, double startTicks, double keyQuery, int reduceFlashing) {
    if (running) {
        return;
    }
    running = true;
    stopping = false;
    script.reset();
    MachineSettings machine = settings;
    // The page's numbers come from its address: anything but a count is 0.
    const auto count = [](double v, double most) {
        return std::isfinite(v) ? std::clamp(std::floor(v), 0.0, most) : 0.0;
    };
    machine.startTicks = static_cast<std::uint32_t>(count(startTicks, 4294967295.0));
    const auto keyAt = static_cast<std::uint64_t>(count(keyQuery, 1e15));
    int exitCode = 0;
    if (live) {
        auto sound = std::make_unique<LiveSound>(0.5, PageHost::kLatencySamples);
        PageHost host(canvas, keys, *sound, script, stopping);
        LiveOptions options;
        options.machine = machine;
        options.reduceFlashing = reduceFlashing != 0;
        exitCode = runLive(host, sound.get(), &pristine, options).exitCode;
    } else {
        auto image = std::make_unique<ShowImage>(pristine);
        auto pc = std::make_unique<EmulatedPc>(machine);
        // Each run starts with no flashes behind it.
        auto limiter = reduceFlashing != 0 ? std::make_unique<FlashLimiter>() : nullptr;
        VirtualRun run(canvas, keys, keyAt, *image, script, limiter.get());
        pc->setObserver(&run);
        pc->loadProgram();
        Show show{*image, *pc, nullptr};
        runShow(show);
        pc->setObserver(nullptr);
        run.finish(*pc);
        exitCode = pc->exitCode();
    }
    running = false;
    const bool stopped = stopping;
    stopping = false;
    mq_ended(stopped ? -1 : exitCode);
}

// Abandons a live run (the page's restart): it ends through mq_ended with code -1.
EMSCRIPTEN_KEEPALIVE void mq_stop() {
    if (running) {
        stopping = true;
    }
}

}  // extern "C"
