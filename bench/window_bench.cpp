// Speed goals of the window player: what one changed picture and one second of sound cost the
// host. The player draws at most 35 changed pictures a second (a show frame lasts two
// refreshes) and must stay within a few percent of one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "live/picture.h"
#include "live/realtime.h"
#include "live/sharp_scale.h"
#include "live/speaker_synth.h"
#include "platform/cost_model.h"
#include "platform/emulated_pc.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

// A whole new picture, the worst case of a frame: mode 13h or the text screen at 960x720.
void BM_SharpScaleWholePicture(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<std::uint8_t>(i * 13);
    }
    std::vector<std::uint32_t> out(960 * 720);
    SharpScaler s;
    s.configure(w, h, 960, 720);
    const IndexedPicture picture{indices.data(), w, h, palette.data()};
    for (auto _ : state) {
        indices[0]++;
        s.scale(picture, pixelTable(palette.data(), PixelLayout::xrgb), out.data(), 960);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SharpScaleWholePicture)
    ->Args({320, 200})
    ->Args({720, 400})
    ->Unit(benchmark::kMicrosecond);

// The window's own work for each picture it presents, as it plays the built-in show: the
// monitor taken at every refresh, then presented and scaled into a 960x720 surface when it
// changed. Only the take, the present and the scale are timed, over refreshes 300 to 1300 (the
// frame loop: the scroller, the band and the cycling water); the emulation around them is not.
class PresentingHost final : public MachineObserver {
public:
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        if (index < kFirst || index >= kEnd) {
            view_.take(pc, index);
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        view_.take(pc, index);
        IndexedPicture picture;
        const bool* rows = nullptr;
        const bool drawn = view_.present(picture, rows);
        const auto presented = std::chrono::steady_clock::now();
        viewSeconds_ += std::chrono::duration<double>(presented - start).count();
        if (drawn) {
            scaler_.configure(picture.width, picture.height, 960, 720);
            const PixelTable table = pixelTable(picture.palette8, PixelLayout::xrgb);
            // The first present draws everything, as a window's first does.
            scaler_.scale(picture, table, out_.data(), 960, presents_ == 0 ? nullptr : rows);
            pixels_ += scaler_.pixelsWritten();
            ++presents_;
        }
        seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out_);
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t) override {
        if (pc.refreshesCompleted() >= kEnd && !ended_) {
            ended_ = pc.typeKey(0x1C0D);  // Enter ends the show
        }
    }

    static constexpr std::uint64_t kFirst = 300;
    static constexpr std::uint64_t kEnd = 1300;
    double seconds_ = 0;
    double viewSeconds_ = 0;
    long presents_ = 0;
    long pixels_ = 0;

private:
    MonitorView view_;
    SharpScaler scaler_;
    std::vector<std::uint32_t> out_ = std::vector<std::uint32_t>(960 * 720);
    bool ended_ = false;
};

void BM_PresentBuiltinShow(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    long presents = 0;
    long pixels = 0;
    double seconds = 0;
    double viewSeconds = 0;
    for (auto _ : state) {
        auto pc = std::make_unique<EmulatedPc>(defaultMachineSettings());
        auto host = std::make_unique<PresentingHost>();
        pc->setObserver(host.get());
        pc->loadProgram();
        auto copy = std::make_unique<ShowImage>(*image);
        Show show{*copy, *pc};
        runShow(show);
        state.SetIterationTime(host->seconds_);
        seconds += host->seconds_;
        viewSeconds += host->viewSeconds_;
        presents += host->presents_;
        pixels += host->pixels_;
    }
    // Per present rather than per run of the show.
    state.counters["us_per_present"] =
        presents > 0 ? seconds * 1e6 / static_cast<double>(presents) : 0.0;
    // Of which MonitorView's take and present: copying and finding what changed.
    state.counters["us_in_view"] =
        presents > 0 ? viewSeconds * 1e6 / static_cast<double>(presents) : 0.0;
    state.counters["presents"] =
        static_cast<double>(presents) / static_cast<double>(state.iterations());
    state.counters["pixels_per_present"] =
        presents > 0 ? static_cast<double>(pixels) / static_cast<double>(presents) : 0.0;
}
BENCHMARK(BM_PresentBuiltinShow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One second of a 1 kHz tone switched on and off ten times.
void BM_SpeakerSynthOneSecond(benchmark::State& state) {
    struct Null final : SpeakerSynth::Sink {
        void samples(const std::int16_t* data, std::size_t) override {
            benchmark::DoNotOptimize(data);
        }
    } sink;
    constexpr std::int64_t kMs = cost::kPsPerSecond / 1000;
    for (auto _ : state) {
        SpeakerSynth synth;
        for (int i = 0; i < 10; ++i) {
            synth.change(i * 100 * kMs, true, 1193, sink);
            synth.change(i * 100 * kMs + 80 * kMs, false, 1193, sink);
        }
        synth.advance(1000 * kMs, sink);
    }
}
BENCHMARK(BM_SpeakerSynthOneSecond)->Unit(benchmark::kMicrosecond);

// One second of the audio callback's side: 48000 samples pulled in blocks of 960 (20 ms) by a
// device whose clock runs 0.1 % fast against the wall clock, so that the queue plays a little
// slower than written and interpolates every sample, as it does whenever the two clocks differ.
// Each block is written just before it is pulled, as the show's thread does: the writes are
// part of the figure, a sixth of it.
void BM_SampleQueuePullOneSecond(benchmark::State& state) {
    constexpr std::size_t kBlock = 960;
    std::vector<std::int16_t> tone(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        tone[i] = static_cast<std::int16_t>((i / 24) % 2 == 0 ? 12000 : -12000);
    }
    std::vector<std::int16_t> out(kBlock);
    SampleQueue q;
    q.setTiming(0, 960);
    q.push(tone.data(), kBlock);
    q.push(tone.data(), kBlock);
    double wall = 0.0;
    constexpr double kBlockNs = kBlock * 1e9 / SpeakerSynth::kSampleRate / 1.001;
    for (auto _ : state) {
        for (int block = 0; block < 50; ++block) {
            q.push(tone.data(), kBlock);
            wall += kBlockNs;
            q.pull(out.data(), kBlock, static_cast<std::int64_t>(wall));
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(BM_SampleQueuePullOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marquee
