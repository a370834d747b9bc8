#include "record/tune_render.h"

#include <algorithm>
#include <memory>

#include "live/speaker_synth.h"
#include "platform/emulated_pc.h"
#include "record/wav_writer.h"
#include "show/show.h"
#include "tune/tune.h"

namespace marquee {

namespace {

class SpeakerRecorder final : public MachineObserver {
public:
    explicit SpeakerRecorder(WavWriter& wav) : wav_(wav) {}
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        synth_.change(timePs, sounding, divisor, wav_);
        ++changes_;
    }
    void finish(std::int64_t timePs) { synth_.finish(timePs, wav_); }
    std::uint64_t changes() const { return changes_; }

private:
    WavWriter& wav_;
    SpeakerSynth synth_;
    std::uint64_t changes_ = 0;
};

void onTick(void* context) { onTimerTick(*static_cast<Show*>(context)); }

}  // namespace

std::uint64_t tuneTicks(const ShowImage& image) {
    const std::size_t count = std::min<std::size_t>(image.tuneHeaderCount(), kTuneCapacity);
    std::uint64_t ticks = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TuneEvent e = tuneEventAt(image, i);
        ticks += std::max(1, e.duration / 48);
    }
    return ticks;
}

TuneRenderResult renderTuneWav(const ShowImage& source, unsigned plays,
                               const std::filesystem::path& wavPath) {
    TuneRenderResult result;
    auto image = std::make_unique<ShowImage>(source);
    WavWriter wav;
    if (!wav.open(wavPath, result.error)) {
        return result;
    }
    MachineSettings settings = defaultMachineSettings();
    settings.startTicks = 0;
    auto pc = std::make_unique<EmulatedPc>(settings);
    SpeakerRecorder recorder(wav);
    pc->setObserver(&recorder);

    image->musicOn = 1;
    Show show{*image, *pc, nullptr};
    initTune(show);
    const FarPointer saved = pc->hookTimerTick(TickHandler{onTick, &show});
    // The first tick starts event 0; `ticks` later the next pass would start. The handler
    // goes before that tick, and the speaker falls silent on it.
    const std::uint64_t ticks = tuneTicks(*image) * plays;
    const std::int64_t startPs = pc->nowPs();
    std::uint32_t last = pc->readTicks();
    for (std::uint64_t i = 0; i <= ticks; ++i) {
        if (i == ticks) {
            pc->restoreTimerTick(saved);
        }
        std::uint32_t now;
        do {
            now = pc->readTicks();
        } while (now == last);
        last = now;
    }
    pc->speakerOff();
    pc->setObserver(nullptr);
    recorder.finish(pc->nowPs());
    if (!wav.finish(result.error)) {
        return result;
    }
    result.ok = true;
    result.seconds = static_cast<double>(pc->nowPs() - startPs) / 1e12;
    result.speakerChanges = recorder.changes();
    return result;
}

}  // namespace marquee
