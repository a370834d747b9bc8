#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "files/checksums.h"
#include "record/decoded_media.h"
#include "record/ffmpeg_process.h"
#include "record/recorder.h"
#include "show/builtin_show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines that say what the frames are: all but the #software line, which names the program
// that wrote them.
std::vector<std::string> checksumLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#software:", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The master is what the show looked like and sounded like, refresh for refresh: ffmpeg's own
// checksums of the decoded file are the ones written beside it, its pictures are the refresh
// captures and its sound is the WAV of the same stretch. An MP4 at another rate is made in the
// same run, each video with a sound track as long as its frames.
TEST(RenderMkv, TheMasterDecodesToTheCapturesAndItsChecksumsAreFfmpegs) {
    if (findFfmpeg().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    TempDir dir;
    RenderOptions options;
    options.frames = 30;
    options.machine.startTicks = 0;
    options.mkvPath = dir.path() / "show.mkv";
    options.framemd5Path = dir.path() / "show.framemd5";
    options.wavPath = dir.path() / "show.wav";
    options.mp4Path = dir.path() / "show.mp4";
    options.mp4Scale = 1;
    options.mp4Fps = 30.0;
    options.capture = Capture::refreshes;
    options.pngDir = dir.path() / "captures";
    const RenderResult r = renderShow(*image, options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mkvFrames, r.exportedRefreshes);

    const auto ours = checksumLines(readAll(*options.framemd5Path));
    const auto theirs = runCommand("ffmpeg -v error -nostdin -i " + quoted(*options.mkvPath) +
                                   " -f framemd5 - 2>/dev/null");
    ASSERT_EQ(theirs.status, 0) << theirs.output;
    EXPECT_EQ(ours, checksumLines(theirs.output));
    std::size_t pictures = 0;
    for (const auto& line : ours) {
        pictures += line.rfind("0,", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(pictures, r.exportedRefreshes);

    // Every picture, exactly.
    const auto raw = dir.path() / "frames.rgb";
    ASSERT_EQ(runCommand("ffmpeg -v error -nostdin -i " + quoted(*options.mkvPath) +
                         " -map 0:v -f rawvideo -pix_fmt rgb24 -y " + quoted(raw))
                  .status,
              0);
    const std::string frames = readAll(raw);
    constexpr std::size_t kFrameBytes = 320 * 200 * 3;
    ASSERT_EQ(frames.size(), kFrameBytes * r.exportedRefreshes);
    auto capture = [&](std::uint64_t n) {
        char name[32];
        std::snprintf(name, sizeof name, "refresh-%06llu.png", static_cast<unsigned long long>(n));
        return test::readPng(*options.pngDir / name);
    };
    std::uint64_t first = 1;
    while (capture(first).width != 320) {
        ASSERT_LT(++first, r.refreshes);
    }
    for (std::uint64_t k = 0; k < r.exportedRefreshes; ++k) {
        const test::RgbImage shot = capture(first + k);
        ASSERT_EQ(shot.rgb.size(), kFrameBytes) << "refresh " << first + k;
        EXPECT_EQ(0, std::memcmp(shot.rgb.data(), frames.data() + k * kFrameBytes, kFrameBytes))
            << "frame " << k;
    }

    // The sound, exactly: the WAV's samples after its header.
    const std::string wav = readAll(*options.wavPath);
    const std::size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const auto sound = runCommand("ffmpeg -v error -nostdin -i " + quoted(*options.mkvPath) +
                                  " -map 0:a -f s16le - 2>/dev/null");
    EXPECT_TRUE(sound.output == wav.substr(data + 8))
        << sound.output.size() << " bytes against " << wav.size() - data - 8;

    const auto probe = runCommand(
        "ffprobe -v error -show_entries "
        "stream=codec_name,pix_fmt,width,height,sample_aspect_ratio,sample_fmt:format_tags "
        "-of default=noprint_wrappers=1 " +
        quoted(*options.mkvPath));
    const Checksums sums = checksumsOf({image->bytes(), kShowImageBytes});
    for (const std::string& entry :
         {std::string("codec_name=ffv1"), std::string("pix_fmt=bgr0"), std::string("width=320"),
          std::string("height=200"), std::string("sample_aspect_ratio=5:6"),
          std::string("codec_name=flac"), std::string("sample_fmt=s16"),
          "TAG:SHOW_IMAGE_SHA256=" + sums.sha256, "TAG:SHOW_IMAGE_MD5=" + sums.md5,
          "TAG:SHOW_IMAGE_SHA1=" + sums.sha1, "TAG:SHOW_IMAGE_CRC32=" + sums.crc32,
          std::string("TAG:SHOW_IMAGE_SIZE=128474")}) {
        EXPECT_NE(probe.output.find(entry + "\n"), std::string::npos) << entry << "\n"
                                                                      << probe.output;
    }
    // Nothing else is left: no sound files, no temporaries.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 6u);
}

// Captions asked for beside a video go beside the master when there is no MP4.
TEST(RenderMkv, CaptionsGoBesideTheMaster) {
    if (findFfmpeg().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir;
    const auto r = runCommand(test::marqueeBinary() + " render --frames 40 --mkv " +
                              quoted(dir.path() / "show.mkv") + " --captions");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readAll(dir.path() / "show.vtt").rfind("WEBVTT", 0), 0u);
}

}  // namespace
}  // namespace marquee
