// Speed goals of the window player: what one changed picture and one second of sound cost the
// host. The player draws at most 35 changed pictures a second (a show frame lasts two
// refreshes) and must stay within a few percent of one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "live/realtime.h"
#include "live/sharp_scale.h"
#include "live/speaker_synth.h"
#include "platform/cost_model.h"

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
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SharpScaleWholePicture)
    ->Args({320, 200})
    ->Args({720, 400})
    ->Unit(benchmark::kMicrosecond);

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
// slower than written and interpolates every sample, as it does for most devices. Each block is
// written just before it is pulled, as the show's thread does; the writes cost a fraction of
// the pulls.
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
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_SampleQueuePullOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marquee
