// Speed goals of the headless machine: a long render, and a long tick wait.
#include <benchmark/benchmark.h>

#include <memory>

#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

// 35000 show frames, 1000 emulated seconds of the built-in show, and 100000 (the command
// `render --frames 100000`).
void BM_RenderBuiltinShow(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    RenderOptions options;
    options.frames = static_cast<std::uint64_t>(state.range(0));
    double emulated = 0;
    for (auto _ : state) {
        RenderResult r = renderShow(*image, options);
        emulated = r.virtualSeconds;
        benchmark::DoNotOptimize(r.showFrames);
    }
    state.counters["emulated_s"] = emulated;
    state.counters["x_realtime"] = benchmark::Counter(
        emulated * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBuiltinShow)
    ->Arg(35000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// delayCentis(9999): a hundred emulated seconds of polling the tick count.
void BM_LongestScriptWait(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    for (auto _ : state) {
        EmulatedPc pc(MachineSettings{});
        Show show{*image, pc};
        delayCentis(show, 9999);
        auto now = pc.nowPs();
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_LongestScriptWait)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marquee

BENCHMARK_MAIN();
