// `marquee info` over a collection: 1,000 show images on disk, each read, identified, checksummed
// and described as JSON, as the command does (goal: at least 2,000 shows a second on one core;
// it runs no show).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "author/about.h"
#include "author/show_info.h"
#include "files/atomic_file.h"
#include "files/read_file.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

constexpr int kShows = 1000;

void infoOnACollection(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("marquee-bench-info-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < kShows; ++i) {
        // Each a different show: another picture byte and band row.
        image->picturePixels[i] = static_cast<std::uint8_t>(i);
        image->bandY.set(static_cast<std::uint16_t>(20 + i % 100));
        files.push_back(dir / ("show-" + std::to_string(i) + ".show"));
        std::string error;
        if (!writeFileAtomically(files.back(), image->bytes(), kShowImageBytes, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::size_t bytes = 0;
    std::vector<std::uint8_t> data;
    for (auto _ : state) {
        for (const auto& f : files) {
            std::string error;
            readFile(f, 64u << 20, data, error);
            InfoInput in;
            in.name = f.string();
            in.bytes = data;
            loadSidecar(f, in.about, error);
            InfoReport r = describeShowFile(in);
            bytes += r.json.size();
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["shows_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kShows, benchmark::Counter::kIsRate);
    state.counters["json_bytes"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations()) / kShows;
    std::filesystem::remove_all(dir);
}
BENCHMARK(infoOnACollection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace marquee
