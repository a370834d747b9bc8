/*
 * Renders the built-in show to MP4 with sound, once with a frame per refresh and once at 60 frames
 * a second, and checks the files with ffprobe. probe() turns that tool's text into one map of
 * values per stream type. For the frame-per-refresh case, ffmpeg also decodes one frame, which is
 * compared with the PNG capture of the same refresh. The test is skipped where ffmpeg is not
 * installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "record/decoded_media.h"
#include "record/mp4_writer.h"
#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

// ffprobe's view of each stream, keyed by codec_type.
std::map<std::string, std::map<std::string, std::string>> probe(const std::filesystem::path& file) {
    // The noprint_wrappers option removes the section marks around each stream and leaves bare
    // key=value lines, so the parser has to find the borders itself.
    const auto r = runCommand(
        "ffprobe -v error -show_entries "
        "stream=codec_type,codec_name,width,height,r_frame_rate,nb_frames,"
        "sample_rate,duration -of default=noprint_wrappers=1 '" +
        file.string() + "'");
    std::map<std::string, std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> current;
    std::istringstream lines(r.output);
    std::string line;
    // Files the collected entries under their codec_type. It does nothing when there are none, so
    // the first codec_name does not create an empty stream. A second stream of the same type would
    // replace the first.
    auto close = [&] {
        if (!current.empty()) {
            streams[current["codec_type"]] = current;
            current.clear();
        }
    };
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        // Each stream's entries begin with its codec_name.
        if (key == "codec_name") {
            close();
        }
        current[key] = line.substr(eq + 1);
    }
    // No codec_name follows the last stream, so it has to be stored here.
    close();
    return streams;
}

TEST(RenderMp4, ProbesWithTheSizeRateDurationAndSound) {
    if (findFfmpeg().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // An empty fps means one video frame per refresh. rate is the fraction as ffprobe prints it,
    // and framesPerSecond is the same value as a number: 125875 / 1796 is about 70.0863.
    struct Case {
        const char* name;
        int scale;
        bool aspect;
        std::optional<double> fps;
        int width, height;
        const char* rate;
        double framesPerSecond;
    };
    const Case cases[] = {
        {"every refresh at 1600x1200", 5, true, std::nullopt, 1600, 1200, "125875/1796", 70.0863},
        {"60 a second at 320x200", 1, false, 60.0, 320, 200, "60/1", 60.0},
    };
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RenderOptions options;
        options.frames = 30;
        options.machine.startTicks = 0;
        options.mp4Path = dir.path() / "show.mp4";
        options.mp4Scale = c.scale;
        options.aspect = c.aspect;
        options.mp4Fps = c.fps;
        options.capture = Capture::refreshes;
        options.pngDir = dir.path() / "captures";
        const RenderResult r = renderShow(*image, options);
        ASSERT_TRUE(r.ok) << r.error;
        if (!c.fps) {
            EXPECT_EQ(r.mp4Frames, r.exportedRefreshes);
        } else {
            // At a fixed rate the count follows from the exported time, and the end may fall
            // inside a frame, hence the tolerance of one.
            EXPECT_NEAR(static_cast<double>(r.mp4Frames), r.exportSeconds * *c.fps, 1.0);
        }
        auto streams = probe(*options.mp4Path);
        ASSERT_EQ(streams.count("video"), 1u);
        ASSERT_EQ(streams.count("audio"), 1u);
        auto& v = streams["video"];
        auto& a = streams["audio"];
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["width"], std::to_string(c.width));
        EXPECT_EQ(v["height"], std::to_string(c.height));
        EXPECT_EQ(v["r_frame_rate"], c.rate);
        EXPECT_EQ(v["nb_frames"], std::to_string(r.mp4Frames));
        const double seconds = static_cast<double>(r.mp4Frames) / c.framesPerSecond;
        EXPECT_NEAR(std::stod(v["duration"]), seconds, 1.0 / c.framesPerSecond);
        // The sound's length is allowed to differ by 0.05 s, which is 2400 samples at this rate,
        // or a little over two AAC blocks.
        EXPECT_EQ(a["sample_rate"], "48000");
        // AAC works in blocks of 1024 samples.
        EXPECT_NEAR(std::stod(a["duration"]), seconds, 0.05);
        // Only the finished file is left: no sound file, no temporary.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
            ++files;
        }
        // The two entries are show.mp4 and the captures directory. The count has to come before
        // frame.rgb is written to the same place.
        EXPECT_EQ(files, 2u);

        // At 60 frames a second, frame 10 is not the tenth refresh after the first, so the pixel
        // comparison applies to the other case alone.
        if (c.fps) {
            continue;
        }
        // Frame 10 looks like the capture of its refresh, enlarged, within the encoder's loss.
        std::uint64_t first = 1;
        auto capture = [&](std::uint64_t n) {
            char name[32];
            std::snprintf(name, sizeof name, "refresh-%06llu.png",
                          static_cast<unsigned long long>(n));
            return test::readPng(*options.pngDir / name);
        };
        // No start was given, so the export begins at the first graphics refresh, which is the
        // first capture 320 pixels wide.
        while (capture(first).width != 320) {
            ASSERT_LT(++first, r.refreshes);
        }
        // ffmpeg's select filter counts frames from 0, so its frame 10 is ten refreshes after the
        // first.
        const test::RgbImage shot = capture(first + 10);
        // Raw RGB: a PNG from ffmpeg would carry its transfer curve for the reader to apply.
        const auto frame = dir.path() / "frame.rgb";
        ASSERT_EQ(
            runCommand("ffmpeg -v error -i '" + options.mp4Path->string() +
                       "' -vf 'select=eq(n\\,10)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" +
                       frame.string() + "'")
                .status,
            0);
        std::ifstream in(frame, std::ios::binary);
        test::RgbImage decoded{c.width, c.height,
                               std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                         std::istreambuf_iterator<char>())};
        // Guards the loop below, which reads by the expected size, and also catches a decode that
        // wrote no frame or more than one.
        ASSERT_EQ(decoded.rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
        double error = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Maps an output pixel back to its source: at 1600x1200, pixel (7, 13) comes from
                // (1, 2) in the capture.
                const std::uint8_t* want = shot.at(x * 320 / c.width, y * 200 / c.height);
                for (int k = 0; k < 3; ++k) {
                    error += std::abs(decoded.at(x, y)[k] - want[k]);
                }
            }
        }
        // The limit is on the mean difference per colour channel, on a scale of 0 to 255. Single
        // pixels at sharp edges may differ by more.
        EXPECT_LT(error / (c.width * c.height * 3.0), 3.0);
        std::filesystem::remove(frame);
    }
}

}  // namespace
}  // namespace marquee
