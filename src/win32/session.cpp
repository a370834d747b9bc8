#include "win32/session.h"

#include <algorithm>
#include <cstring>

#include "platform/monitor.h"

namespace marquee::win32 {

namespace {

constexpr std::int64_t kAudioLatencySamples = 960;  // 20 ms
constexpr std::int64_t kLongestSleepNs = 10'000'000;

}  // namespace

LiveSession::LiveSession(PlayerWindow& window, WallClock& clock, SampleQueue* queue,
                         double amplitude)
    : window_(window),
      clock_(clock),
      queue_(queue),
      synth_(amplitude),
      rgb_(std::make_unique<std::uint8_t[]>(kMonitorMaxBytes)),
      shown_(std::make_unique<std::uint8_t[]>(kMonitorMaxBytes)),
      changed_(std::make_unique<bool[]>(kTextPixelHeight)) {
    keys_.reserve(64);
}

void LiveSession::start(EmulatedPc& pc) {
    pacer_.start(clock_.nowNs(), pc.nowPs());
    if (queue_) {
        queue_->setTiming(pacer_.wallAt(0), kAudioLatencySamples);
    }
    onRefresh(pc, 0);
}

void LiveSession::typeKey(std::uint16_t keystroke) {
    std::lock_guard<std::mutex> hold(keysLock_);
    if (keys_.size() < 64) {
        keys_.push_back(keystroke);
    }
}

void LiveSession::deliverKeys(EmulatedPc& pc) {
    std::lock_guard<std::mutex> hold(keysLock_);
    for (std::uint16_t k : keys_) {
        pc.typeKey(k);
    }
    keys_.clear();
}

void LiveSession::onRefresh(EmulatedPc& pc, std::uint64_t index) {
    const MonitorFrame f = renderMonitor(pc, index, {rgb_.get(), kMonitorMaxBytes});
    const bool sameShape = f.width == shownW_ && f.height == shownH_;
    const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 3;
    bool any = !sameShape;
    for (int y = 0; y < f.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * rowBytes;
        changed_[static_cast<std::size_t>(y)] =
            !sameShape || std::memcmp(rgb_.get() + at, shown_.get() + at, rowBytes) != 0;
        any = any || changed_[static_cast<std::size_t>(y)];
    }
    if (!any) {
        return;
    }
    std::memcpy(shown_.get(), rgb_.get(), rowBytes * static_cast<std::size_t>(f.height));
    shownW_ = f.width;
    shownH_ = f.height;
    window_.present(shown_.get(), shownW_, shownH_, sameShape ? changed_.get() : nullptr);
}

void LiveSession::onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) {
    if (queue_) {
        synth_.change(timePs, sounding, divisor, *this);
    }
}

void LiveSession::samples(const std::int16_t* data, std::size_t count) {
    queue_->push(data, count);
}

void LiveSession::onWait(EmulatedPc& pc, std::int64_t untilPs) {
    if (queue_) {
        synth_.advance(untilPs, *this);
    }
    deliverKeys(pc);
    for (;;) {
        const std::uint64_t resyncs = pacer_.resyncs();
        const std::int64_t wait = pacer_.waitNs(clock_.nowNs(), untilPs);
        if (pacer_.resyncs() != resyncs && queue_) {
            queue_->setTiming(pacer_.wallAt(0), kAudioLatencySamples);
        }
        if (wait == 0) {
            return;
        }
        clock_.sleepNs(std::min(wait, kLongestSleepNs));
        deliverKeys(pc);
    }
}

}  // namespace marquee::win32
