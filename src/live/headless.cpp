#include "live/headless.h"

#include <cstring>
#include <memory>

#include "platform/monitor.h"
#include "show/show.h"

namespace marquee {

namespace {

// Enter, as the BIOS stores it, typed as the recorder types it.
constexpr std::uint16_t kEnterKey = 0x1C0D;

// Writes the refresh stream (headless.h) as the show runs, and types Enter at key query
// `frames`.
class RefreshStreamWriter final : public MachineObserver, public ShowObserver {
public:
    RefreshStreamWriter(std::uint64_t frames, std::FILE* capture)
        : frames_(frames),
          capture_(capture),
          rgb_(capture ? std::make_unique<std::uint8_t[]>(kMonitorMaxBytes) : nullptr),
          last_(capture ? std::make_unique<std::uint8_t[]>(kMonitorMaxBytes) : nullptr) {}

    bool failed() const { return failed_; }
    std::uint64_t showFrames() const { return showFrames_; }

    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        if (!capture_ || failed_) {
            return;
        }
        const MonitorFrame f = renderMonitor(pc, index, {rgb_.get(), kMonitorMaxBytes});
        const std::size_t bytes = static_cast<std::size_t>(f.width) * f.height * 3;
        const bool same = f.width == lastW_ && f.height == lastH_ &&
                          std::memcmp(rgb_.get(), last_.get(), bytes) == 0;
        std::uint8_t head[9];
        for (int i = 0; i < 4; ++i) {
            head[i] = static_cast<std::uint8_t>(index >> (8 * i));
        }
        head[4] = static_cast<std::uint8_t>(f.width);
        head[5] = static_cast<std::uint8_t>(f.width >> 8);
        head[6] = static_cast<std::uint8_t>(f.height);
        head[7] = static_cast<std::uint8_t>(f.height >> 8);
        head[8] = same ? 0 : 1;
        bool ok = std::fwrite(head, 1, sizeof head, capture_) == sizeof head;
        if (!same) {
            ok = ok && std::fwrite(rgb_.get(), 1, bytes, capture_) == bytes;
            rgb_.swap(last_);
            lastW_ = f.width;
            lastH_ = f.height;
        }
        failed_ = !ok;
    }

    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (index == frames_) {
            pc.typeKey(kEnterKey);
        }
    }

    void onFrame(std::uint64_t number) override { showFrames_ = number; }

private:
    std::uint64_t frames_;
    std::FILE* capture_;
    std::unique_ptr<std::uint8_t[]> rgb_;
    std::unique_ptr<std::uint8_t[]> last_;
    int lastW_ = 0;
    int lastH_ = 0;
    bool failed_ = false;
    std::uint64_t showFrames_ = 0;
};

}  // namespace

HeadlessResult runHeadless(const ShowImage& source, const MachineSettings& machine,
                           std::uint64_t frames, std::FILE* capture) {
    HeadlessResult result;
    auto image = std::make_unique<ShowImage>(source);
    auto pc = std::make_unique<EmulatedPc>(machine);
    RefreshStreamWriter writer(frames, capture);
    pc->setObserver(&writer);
    pc->loadProgram();
    Show show{*image, *pc, &writer};
    runShow(show);
    pc->setObserver(nullptr);
    if (capture && (writer.failed() || std::fflush(capture) != 0)) {
        result.error = "the refresh stream could not be written";
        return result;
    }
    result.ok = true;
    result.showFrames = writer.showFrames();
    result.refreshes = pc->refreshesCompleted();
    result.virtualSeconds = pc->nowSeconds();
    result.exitCode = pc->exitCode();
    return result;
}

}  // namespace marquee
