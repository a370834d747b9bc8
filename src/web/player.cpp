// The web page's host: the show on the emulated PC, driven from the browser's event loop.
//
// runShow is a blocking program; every wait it makes ends in a call to the page that returns
// to the event loop (Asyncify unwinds the stack and rewinds it when the page calls back), at
// the next animation frame when live, or as soon as the page has had a turn in virtual time.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "layout/show_image.h"
#include "live/bios_keys.h"
#include "live/realtime.h"
#include "live/sharp_scale.h"
#include "live/speaker_synth.h"
#include "platform/emulated_pc.h"
#include "platform/monitor.h"
#include "show/show.h"

// What the page provides (web/library.js).
extern "C" {
// Returns to the event loop; resumes at the next animation frame (live) or the next turn.
void mq_next_turn(int live);
// The scaled picture of refresh `refresh` is ready: `pixels` holds width x height RGBA pixels,
// of which rows [first, end) changed.
void mq_present(const std::uint32_t* pixels, int width, int height, int first, int end,
                double refresh);
// Refresh `index` as the monitor shows it (virtual time only): width x height RGB pixels.
void mq_refresh(double index, const std::uint8_t* rgb, int width, int height);
// Speaker samples at 48 kHz, sample n standing for virtual time n / 48000 s.
void mq_sound(const std::int16_t* samples, int count);
// The program has exited with `code`; its last picture stays.
void mq_ended(int code);
}

namespace marquee {
namespace {

// Enter, as the BIOS stores it: typed by virtual runs at a given keyboard query.
constexpr std::uint16_t kEnterKey = 0x1C0D;
// A virtual run gives the page a turn this often (wall milliseconds).
constexpr double kVirtualSliceMs = 12.0;

class SoundOut final : public SpeakerSynth::Sink {
public:
    void samples(const std::int16_t* data, std::size_t count) override {
        mq_sound(data, static_cast<int>(count));
    }
};

class WebHost final : public MachineObserver {
public:
    WebHost(EmulatedPc& pc, bool live, std::uint64_t keyQuery)
        : pc_(pc), live_(live), keyQuery_(keyQuery) {
        rgb_.resize(kMonitorMaxBytes);
        shown_.resize(kMonitorMaxBytes);
    }

    void begin() {
        sliceStart_ = emscripten_get_now();
        pacer_.start(wallNs(), pc_.nowPs());
    }

    // Puts the keys typed on the page into the BIOS buffer, as the machine would take them.
    void deliverKeys();
    void queueKey(std::uint16_t keystroke) {
        if (pendingCount_ < pending_.size()) {
            pending_[pendingCount_++] = keystroke;
        }
    }

    void resize(int width, int height) {
        width_ = std::max(width, 0);
        height_ = std::max(height, 0);
        out_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFF000000u);
        dirty_ = true;
        frame_ = {};
    }

    // The latest refresh onto the page, rows that changed only.
    void present();
    void finish() {
        synth_.finish(pc_.nowPs(), sound_);
        present();
    }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        latest_ = renderMonitor(pc, index, rgb_);
        latestIndex_ = index;
        ++newRefreshes_;
        if (!live_) {
            mq_refresh(static_cast<double>(index), rgb_.data(), latest_.width, latest_.height);
        }
    }
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        synth_.change(timePs, sounding, divisor, sound_);
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (!live_ && index == keyQuery_) {
            pc.typeKey(kEnterKey);
        }
    }
    void onWait(EmulatedPc& pc, std::int64_t untilPs) override;

private:
    static std::int64_t wallNs() {
        return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
    }

    EmulatedPc& pc_;
    bool live_;
    std::uint64_t keyQuery_;
    WallPacer pacer_;
    double sliceStart_ = 0.0;

    SpeakerSynth synth_;
    SoundOut sound_;

    std::vector<std::uint8_t> rgb_;    // the latest refresh
    std::vector<std::uint8_t> shown_;  // the refresh last presented
    MonitorFrame latest_{};
    std::uint64_t latestIndex_ = 0;
    MonitorFrame frame_{};  // the size of the refresh last presented
    std::uint64_t newRefreshes_ = 0;
    bool changed_[kTextPixelHeight] = {};
    SharpScaler scaler_;
    std::vector<std::uint32_t> out_;
    int width_ = 0;
    int height_ = 0;
    bool dirty_ = true;

    std::array<std::uint16_t, 16> pending_{};
    std::size_t pendingCount_ = 0;
};

void WebHost::deliverKeys() {
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        pc_.typeKey(pending_[i]);
    }
    pendingCount_ = 0;
}

void WebHost::present() {
    if (newRefreshes_ == 0 && !dirty_) {
        return;
    }
    newRefreshes_ = 0;
    if (out_.empty() || latest_.width == 0) {
        return;
    }
    const bool whole = dirty_ || latest_.width != frame_.width || latest_.height != frame_.height;
    const std::size_t rowBytes = static_cast<std::size_t>(latest_.width) * 3;
    bool any = whole;
    for (int y = 0; y < latest_.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * rowBytes;
        changed_[y] = whole || std::memcmp(&rgb_[at], &shown_[at], rowBytes) != 0;
        any = any || changed_[y];
    }
    SharpScaler::Rows rows{};
    if (any) {
        std::memcpy(shown_.data(), rgb_.data(), rowBytes * static_cast<std::size_t>(latest_.height));
        frame_ = latest_;
        dirty_ = false;
        scaler_.configure(latest_.width, latest_.height, width_, height_,
                          SharpScaler::Order::rgbaBytes);
        rows = scaler_.scale(shown_.data(), out_.data(), width_, whole ? nullptr : changed_);
    }
    // Told even when nothing changed: the page shows this refresh from now on.
    mq_present(out_.data(), width_, height_, rows.first, rows.end, static_cast<double>(latestIndex_));
}

void WebHost::onWait(EmulatedPc& pc, std::int64_t untilPs) {
    if (!live_) {
        if (emscripten_get_now() - sliceStart_ >= kVirtualSliceMs) {
            present();
            mq_next_turn(0);
            sliceStart_ = emscripten_get_now();
            deliverKeys();
        }
        return;
    }
    // Runs up to the wall clock, then gives the page its frame.
    while (pacer_.waitNs(wallNs(), untilPs) > 0) {
        synth_.advance(pc.nowPs(), sound_);
        present();
        mq_next_turn(1);
        deliverKeys();
    }
}

struct Run {
    ShowImage image;
    std::unique_ptr<EmulatedPc> pc;
    std::unique_ptr<WebHost> host;
};

ShowImage pristine;  // the image as the page carries it; every run starts from a copy
MachineSettings settings = defaultMachineSettings();
// The run going on, or the one that ended (its last picture stays until the next).
std::unique_ptr<Run> current;
bool running = false;
int canvasWidth = 0;
int canvasHeight = 0;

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

// The canvas's size in device pixels.
EMSCRIPTEN_KEEPALIVE void mq_resize(int width, int height) {
    canvasWidth = width;
    canvasHeight = height;
    if (current) {
        current->host->resize(width, height);
        current->host->present();
    }
}

// A key on the page (its USB HID usage; modifier bits: 1 Shift, 2 Ctrl, 4 Alt, 8 Caps Lock,
// 16 Num Lock). Returns whether the BIOS stores a keystroke for it.
EMSCRIPTEN_KEEPALIVE int mq_key(int usage, int modifiers) {
    const KeyModifiers mods{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
                            (modifiers & 8) != 0, (modifiers & 16) != 0};
    const std::uint16_t stroke = biosKeystroke(usage, mods);
    if (stroke != 0 && running) {
        current->host->queueKey(stroke);
    }
    return stroke != 0;
}

// Runs the show from the DOS prompt to its exit: live against the wall clock, or in virtual
// time as fast as the page allows (Enter typed at keyboard query `keyQuery`). The page hears
// of the end through mq_ended.
EMSCRIPTEN_KEEPALIVE void mq_run(int live, double startTicks, double keyQuery) {
    if (running) {
        return;
    }
    running = true;
    current.reset();
    current = std::make_unique<Run>();
    Run& run = *current;
    run.image = pristine;
    MachineSettings machine = settings;
    machine.startTicks = static_cast<std::uint32_t>(startTicks);
    run.pc = std::make_unique<EmulatedPc>(machine);
    run.host = std::make_unique<WebHost>(*run.pc, live != 0, static_cast<std::uint64_t>(keyQuery));
    run.host->resize(canvasWidth, canvasHeight);
    run.pc->setObserver(run.host.get());
    run.host->begin();
    run.pc->loadProgram();
    Show show{run.image, *run.pc, nullptr};
    runShow(show);
    run.host->finish();
    run.pc->setObserver(nullptr);
    running = false;
    mq_ended(run.pc->exitCode());
}

}  // extern "C"
