// The archival master: `render --mkv` of one pass of the built-in show (goal: at most 1.5 times
// what ffmpeg alone takes to encode the same raw frames and sound with the same settings). The
// reference is timed here too, from the master's own frames decoded to a raw file beforehand,
// so that both figures come from the same machine at the same moment.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "author/script_timeline.h"
#include "record/ffmpeg_process.h"
#include "record/recorder.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

std::filesystem::path scratch(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("marquee-bench-") + std::to_string(getpid()) + "-" + name);
}

double secondsOf(const std::function<bool()>& run, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MkvMasterOfOnePass(benchmark::State& state) {
    if (findFfmpeg().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    RenderOptions options;
    options.frames = passFrames(followScript(*image, 1, 100'000'000), 1);
    options.machine.startTicks = 0;
    const auto mkv = scratch("master.mkv");
    const auto again = scratch("again.mkv");
    const auto frames = scratch("frames.bgr0");
    const auto sound = scratch("sound.s16");
    options.mkvPath = mkv;
    options.framemd5Path = scratch("master.framemd5");
    const std::string ffmpeg = findFfmpeg().string();
    // ffmpeg's half, with the arguments the master is written with.
    const std::string alone = ffmpeg +
                              " -nostdin -loglevel error -y -f rawvideo -pixel_format bgr0 "
                              "-video_size 320x200 -framerate 125875/1796 -i " +
                              frames.string() + " -f s16le -ar 48000 -ac 1 -i " + sound.string() +
                              " -map 0:v:0 -map 1:a:0 -aspect 4:3 -c:v ffv1 -level 3 -g 1 "
                              "-slicecrc 1 -c:a flac -frame_size 4608 -f matroska " +
                              again.string();
    double marqueeSeconds = 0;
    double ffmpegSeconds = 0;
    std::uint64_t refreshes = 0;
    bool prepared = false;
    for (auto _ : state) {
        bool ok = false;
        marqueeSeconds += secondsOf(
            [&] {
                const RenderResult r = renderShow(*image, options);
                refreshes = r.exportedRefreshes;
                return r.ok;
            },
            ok);
        if (!ok) {
            state.SkipWithError("render --mkv failed");
            break;
        }
        state.PauseTiming();
        if (!prepared) {
            // The same frames and sound, raw, read back from the master itself.
            prepared = std::system((ffmpeg + " -nostdin -loglevel error -y -i " + mkv.string() +
                                    " -map 0:v -f rawvideo " + frames.string() + " -map 0:a -f " +
                                    "s16le " + sound.string())
                                       .c_str()) == 0;
        }
        // Read once before timing, so that both start from the page cache.
        std::system(("cat " + frames.string() + " " + sound.string() + " >/dev/null").c_str());
        ffmpegSeconds += secondsOf([&] { return std::system(alone.c_str()) == 0; }, ok);
        state.ResumeTiming();
        if (!prepared || !ok) {
            state.SkipWithError("ffmpeg alone failed");
            break;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["refreshes"] = static_cast<double>(refreshes);
    state.counters["marquee_s"] = marqueeSeconds / n;
    state.counters["ffmpeg_alone_s"] = ffmpegSeconds / n;
    state.counters["ratio"] = ffmpegSeconds > 0 ? marqueeSeconds / ffmpegSeconds : 0;
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(mkv, ec)) / 1e6;
    for (const auto& p : {mkv, again, frames, sound, *options.framemd5Path}) {
        std::filesystem::remove(p, ec);
    }
}
BENCHMARK(BM_MkvMasterOfOnePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace marquee
