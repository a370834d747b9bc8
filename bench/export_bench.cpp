// Export speed: sixty emulated seconds of the built-in show to GIF (goal: at least 20 times
// faster than real time) and to MP4 (bounded by the encoder), and the GIF encoder alone on
// frames whose every pixel changes colour, the worst a palette-cycled picture can ask.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <memory>

#include "record/gif_writer.h"
#include "record/mp4_writer.h"
#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

std::filesystem::path scratch(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("marquee-bench-") + std::to_string(getpid()) + "-" + name);
}

void exportBuiltinShow(benchmark::State& state, bool mp4) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    RenderOptions options;
    options.frames = 2100;  // 60 emulated seconds
    const auto out = scratch(mp4 ? "out.mp4" : "out.gif");
    (mp4 ? options.mp4Path : options.gifPath) = out;
    if (mp4 && findFfmpeg().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    double emulated = 0;
    for (auto _ : state) {
        const RenderResult r = renderShow(*image, options);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        emulated = r.exportSeconds;
    }
    state.counters["exported_s"] = emulated;
    state.counters["x_realtime"] = benchmark::Counter(
        emulated * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1e6;
    std::filesystem::remove(out, ec);
}

// What `render --gif` and `render --png` write for the built-in show by default: its GIF, and
// one PNG capture of each refresh.
void BM_GifOfTheBuiltinShow(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    RenderOptions options;
    const auto out = scratch("builtin.gif");
    options.gifPath = out;
    for (auto _ : state) {
        const RenderResult r = renderShow(*image, options);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1e6;
    std::filesystem::remove(out, ec);
}
BENCHMARK(BM_GifOfTheBuiltinShow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshCaptures(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    RenderOptions options;
    const auto dir = scratch("captures");
    options.capture = Capture::refreshes;
    options.pngDir = dir;
    std::uint64_t captures = 0;
    double bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        const auto start = std::chrono::steady_clock::now();
        const RenderResult r = renderShow(*image, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        captures += r.refreshes;
        state.PauseTiming();
        bytes = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            bytes += static_cast<double>(e.file_size());
        }
        state.ResumeTiming();
    }
    // The whole run's time, the show's own work included, over its captures.
    state.counters["capture_ms"] = captures ? 1000.0 * seconds / static_cast<double>(captures) : 0;
    state.counters["captures_MB"] = bytes / 1e6;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_RefreshCaptures)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportGif60s(benchmark::State& state) { exportBuiltinShow(state, false); }
BENCHMARK(BM_ExportGif60s)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportMp460s(benchmark::State& state) { exportBuiltinShow(state, true); }
BENCHMARK(BM_ExportMp460s)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2100 GIF frames (60 s at 35 a second) of the built-in picture, each changing the colour of
// every pixel: the whole 640x480 canvas is compressed every frame.
void BM_GifEveryPixelChanges(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    const std::uint8_t* pixels = image->picturePixels;
    std::uint8_t palette[2][768];
    for (int i = 0; i < 768; ++i) {
        palette[0][i] = static_cast<std::uint8_t>(i);
        palette[1][i] = static_cast<std::uint8_t>(255 - i);
    }
    const auto out = scratch("worst.gif");
    for (auto _ : state) {
        GifWriter gif;
        std::string error;
        if (!gif.open(out, exportCanvas(2, true), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int f = 0; f < 2100; ++f) {
            gif.addFrame(pixels, 320, 200, palette[f % 2], f * 20 / 7);
        }
        gif.finish(6000, error);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1e6;
    std::filesystem::remove(out, ec);
}
BENCHMARK(BM_GifEveryPixelChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace marquee
