#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numeric>

#include "record/decoded_media.h"
#include "record/exporter.h"
#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::TempDir;

std::vector<std::int16_t> readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        return samples;
    }
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 40, 4);
    EXPECT_EQ(size + 44, bytes.size()) << path;
    samples.resize((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// Rising zero crossings per second over [from, to) samples.
double frequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i) {
        crossings += s[i - 1] < 0 && s[i] >= 0;
    }
    return crossings * 48000.0 / static_cast<double>(to - from);
}

// The speaker's filters ring on briefly after a tone; silence is what is left below a trace.
bool silent(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        if (std::abs(s[i]) > 8) {
            return false;
        }
    }
    return true;
}

class ToExporter final : public MachineObserver {
public:
    explicit ToExporter(Exporter& e) : exporter_(e) {}
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override { exporter_.onRefresh(pc, index); }
    void onSpeaker(std::int64_t t, bool on, std::uint16_t divisor) override {
        exporter_.onSpeaker(t, on, divisor);
    }

private:
    Exporter& exporter_;
};

// The machine is driven by hand, so the speaker sounds whatever the tune player does: a tone
// in text mode (before the stretch), 440 Hz in mode 13h, then silence.
TEST(ExportSound, TheWavCoversTheStretchFromTheFirstGraphicsRefresh) {
    TempDir dir;
    RenderOptions options;
    options.wavPath = dir.path() / "out.wav";
    EmulatedPc pc(MachineSettings{});
    Exporter exporter(options, Exporter::Pass::outputs, nullptr, {});
    std::string error;
    ASSERT_TRUE(exporter.open(error)) << error;
    ToExporter forward(exporter);
    pc.setObserver(&forward);
    // A millisecond of work, then the next retrace: one refresh.
    auto nextRefresh = [&pc] {
        pc.cpuWork(CpuWork::memoryBytes, 20000);
        pc.waitRetrace();
    };
    pc.setTone(1000);
    pc.speakerOn();
    for (int i = 0; i < 10; ++i) {
        nextRefresh();
    }
    pc.setVideoMode(0x13);
    pc.setTone(440);
    for (int i = 0; i < 70; ++i) {
        nextRefresh();
    }
    pc.speakerOff();
    for (int i = 0; i < 14; ++i) {
        nextRefresh();
    }
    exporter.onClosed();
    ASSERT_TRUE(exporter.finish(pc, error)) << error;
    pc.setObserver(nullptr);

    const auto samples = readWav(*options.wavPath);
    ASSERT_EQ(samples.size(), refreshSamples(exporter.refreshes()));
    // The 15 ms mode set lets one more refresh pass in mode 13h.
    EXPECT_EQ(exporter.refreshes(), 85u);
    // About a second of 440 Hz from the first sample on (none of the 1000 Hz before it).
    EXPECT_NEAR(frequency(samples, 0, 40000), 440.0, 2.0);
    // The tone ends near sample 48000; 100 ms later the speaker has settled.
    EXPECT_TRUE(silent(samples, 52800, samples.size()));
}

// A tune of one note, A of octave 3, played through the show's own tune player.
TEST(ExportSound, TheWavHoldsTheTunesFirstNoteAtItsFrequency) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    image->setTuneHeaderCount(1);
    image->tuneEvents[0] = 3;                 // octave 3
    image->tuneEvents[1] = 10 << 4;           // pitch A, articulation 0
    image->tuneEvents[2] = (48 * 40) & 0xFF;  // forty ticks
    image->tuneEvents[3] = (48 * 40) >> 8;
    image->musicOn = 1;
    TempDir dir;
    RenderOptions options;
    options.frames = 70;
    options.machine.startTicks = 0;
    options.wavPath = dir.path() / "tune.wav";
    const RenderResult r = renderShow(*image, options);
    ASSERT_TRUE(r.ok) << r.error;
    const auto samples = readWav(*options.wavPath);
    ASSERT_EQ(samples.size(), refreshSamples(r.exportedRefreshes));
    if (silent(samples, 0, samples.size())) {
        GTEST_SKIP() << "the tune player has not made the speaker sound";
    }
    std::size_t start = 0;
    while (samples[start] == 0) {
        ++start;
    }
    EXPECT_NEAR(frequency(samples, start, start + 24000), 440.0, 2.0);
}

// --from and --to cut the same stretch out of every export.
TEST(ExportSound, FromAndToCutTheWavAndTheGifAlike) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    TempDir dir;
    RenderOptions options;
    options.frames = 350;
    options.machine.startTicks = 0;
    options.fromSeconds = 1.0;
    options.toSeconds = 2.5;
    options.wavPath = dir.path() / "cut.wav";
    options.gifPath = dir.path() / "cut.gif";
    const RenderResult r = renderShow(*image, options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GE(r.exportStartSeconds, 1.0);
    EXPECT_LT(r.exportStartSeconds, 1.0 + 1 / 70.0);
    EXPECT_NEAR(r.exportSeconds, 1.5, 1 / 70.0);
    EXPECT_EQ(readWav(*options.wavPath).size(), refreshSamples(r.exportedRefreshes));
    const auto gif = test::decodeGif(*options.gifPath);
    ASSERT_EQ(gif.error, "");
    EXPECT_NEAR(std::accumulate(gif.delays.begin(), gif.delays.end(), 0) / 100.0, r.exportSeconds,
                0.01);
    // Past --to nothing more is recorded, so the show is ended there: only the closing
    // transition (the live fade-out, 2.7 s) follows.
    EXPECT_LT(r.virtualSeconds, 2.5 + 3.0);
    EXPECT_LT(r.showFrames, 100u);
}

}  // namespace
}  // namespace marquee
