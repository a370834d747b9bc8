#include "record/mkv_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <span>

#include "files/checksums.h"

namespace marquee {

namespace {

constexpr std::size_t kStagingBytes = 1 << 20;
// FLAC's usual block at 48 kHz, said to ffmpeg so that the checksums of the sound's decoded
// frames can be computed here.
constexpr std::size_t kSoundBlock = 4608;
constexpr int kSampleRate = 48000;

// The 4:3 monitor's pixel shape for a picture of `width` x `height`: 5/6 for mode 13h.
std::pair<int, int> pixelAspect(int width, int height) {
    const int num = 4 * height;
    const int den = 3 * width;
    const int g = std::gcd(num, den);
    return {num / g, den / g};
}

// The closest fraction to num/den with both terms at most `max`, from the continued fraction
// and, where the next convergent is too large, the best semiconvergent short of it.
std::pair<std::int64_t, std::int64_t> closestFraction(std::int64_t num, std::int64_t den,
                                                      std::int64_t max) {
    const std::int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (num <= max && den <= max) {
        return {num, den};
    }
    std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    while (den != 0) {
        std::int64_t a = num / den;
        const std::int64_t rest = num - den * a;
        const std::int64_t p2 = a * p1 + p0;
        const std::int64_t q2 = a * q1 + q0;
        if (p2 > max || q2 > max) {
            if (p1 != 0) {
                a = (max - p0) / p1;
            }
            if (q1 != 0) {
                a = std::min(a, (max - q0) / q1);
            }
            // The semiconvergent is taken when it is nearer than the last convergent.
            if (den * (2 * a * q1 + q0) > num * q1) {
                p1 = a * p1 + p0;
                q1 = a * q1 + q0;
            }
            break;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        num = den;
        den = rest;
    }
    return {p1, q1};
}

void appendHex(std::string& out, const std::array<std::uint8_t, 16>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
}

// One line of the checksum table, spaced as ffmpeg spaces it.
void appendRow(std::string& out, int stream, std::int64_t pts, std::int64_t duration,
               std::size_t size, const std::array<std::uint8_t, 16>& digest) {
    char text[96];
    std::snprintf(text, sizeof text, "%d, %10lld, %10lld, %8lld, %8zu, ", stream,
                  static_cast<long long>(pts), static_cast<long long>(pts),
                  static_cast<long long>(duration), size);
    out += text;
    appendHex(out, digest);
    out += '\n';
}

}  // namespace

std::pair<std::int64_t, std::int64_t> matroskaFrameTimeBase(std::int64_t num, std::int64_t den) {
    const std::int64_t frameNs = 1'000'000'000LL * den / num;
    const auto [rateNum, rateDen] = closestFraction(1'000'000'000LL, frameNs, 30000);
    return {rateDen, rateNum};
}

MkvWriter::~MkvWriter() { abandon(); }

bool MkvWriter::open(const std::filesystem::path& path, const MkvSettings& settings,
                     std::string& error) {
    path_ = path;
    settings_ = settings;
    if (findFfmpeg().empty()) {
        error = path.string() +
                ": writing MKV needs the ffmpeg program, which is not on PATH "
                "(install the Debian package ffmpeg)";
        return false;
    }
    frame_ = std::make_unique<std::uint8_t[]>(720 * 400 * 4);
    if (settings.framemd5) {
        digests_.reserve(static_cast<std::size_t>(settings.expectedFrames));
    }
    if (!file_.open(path, error)) {
        return false;
    }
    if (settings.framemd5 && !sums_.open(*settings.framemd5, error)) {
        file_.abandon();
        return false;
    }
    return true;
}

bool MkvWriter::startFfmpeg(int width, int height) {
    width_ = width;
    height_ = height;
    const auto [sarNum, sarDen] = pixelAspect(width, height);
    std::vector<std::string> args = {
        findFfmpeg().string(),
        "-nostdin",
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "rawvideo",
        "-pixel_format",
        "bgr0",
        "-video_size",
        std::to_string(width) + "x" + std::to_string(height),
        "-framerate",
        settings_.frameRate,
        "-i",
        "pipe:0",
        "-f",
        "s16le",
        "-ar",
        std::to_string(kSampleRate),
        "-ac",
        "1",
        "-i",
        asFfmpegFile(settings_.sound),
        "-map",
        "0:v:0",
        "-map",
        "1:a:0",
        // The shape the pictures had on the monitor, as a pixel aspect: no pixel is changed.
        "-aspect",
        std::to_string(sarNum * width) + ":" + std::to_string(sarDen * height),
        "-c:v",
        "ffv1",
        "-level",
        "3",
        "-g",
        "1",
        "-slicecrc",
        "1",
        "-c:a",
        "flac",
        "-frame_size",
        std::to_string(kSoundBlock),
    };
    // The show's description, each value one argument: no shell, no quoting to get wrong.
    for (const auto& [key, value] : settings_.metadata) {
        args.push_back("-metadata");
        args.push_back(key + "=" + value);
    }
    for (const char* a : {"-f", "matroska"}) {
        args.emplace_back(a);
    }
    args.push_back(asFfmpegFile(file_.tempPath()));
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    return ffmpeg_.start(args, path_.string(), std::min(frameBytes * 4, kStagingBytes), error_);
}

void MkvWriter::addFrame(const std::uint8_t* indices, int width, int height,
                         const std::uint8_t* palette8, double seconds) {
    if (!error_.empty()) {
        return;
    }
    if (frames_ == 0 && !startFfmpeg(width, height)) {
        return;
    }
    if (width != width_ || height != height_) {
        char text[240];
        std::snprintf(text, sizeof text,
                      ": a Matroska master holds one picture size, and the exported stretch "
                      "changes from %dx%d to %dx%d at %.3f s (--from or --to keep it to one "
                      "mode)",
                      width_, height_, width, height, seconds);
        error_ = path_.string() + text;
        ffmpeg_.stop();
        return;
    }
    std::uint32_t colour[256];
    for (int i = 0; i < 256; ++i) {
        // bgr0 read as bytes: blue, green, red, then a zero that FFV1 does not keep.
        colour[i] = static_cast<std::uint32_t>(palette8[i * 3 + 2]) |
                    static_cast<std::uint32_t>(palette8[i * 3 + 1]) << 8 |
                    static_cast<std::uint32_t>(palette8[i * 3]) << 16;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::uint8_t* out = frame_.get();
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t c = colour[indices[i]];
        out[i * 4] = static_cast<std::uint8_t>(c);
        out[i * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
        out[i * 4 + 2] = static_cast<std::uint8_t>(c >> 16);
        out[i * 4 + 3] = 0;
    }
    if (settings_.framemd5) {
        digests_.push_back(md5Of({out, pixels * 4}));
    }
    ffmpeg_.put(out, pixels * 4);
    ++frames_;
}

// The lines `ffmpeg -i MASTER -f framemd5 -` prints: the header of both streams, then the
// decoded frames in the order of their times (a picture before a block of sound at the same
// moment), the sound's blocks as FLAC decodes them, the last one shorter.
bool MkvWriter::writeFramemd5(std::string& error) {
    std::FILE* sound = std::fopen(settings_.sound.c_str(), "rb");
    if (!sound) {
        error = settings_.sound.string() + ": cannot read the sound back: " + std::strerror(errno);
        return false;
    }
    const auto [tbNum, tbDen] = [&] {
        const std::string& r = settings_.frameRate;
        const std::size_t slash = r.find('/');
        const std::int64_t num = std::stoll(r.substr(0, slash));
        const std::int64_t den = slash == std::string::npos ? 1 : std::stoll(r.substr(slash + 1));
        return matroskaFrameTimeBase(num, den);
    }();
    const auto [sarNum, sarDen] = pixelAspect(width_, height_);
    std::string text;
    char line[320];
    std::snprintf(line, sizeof line,
                  "#format: frame checksums\n#version: 2\n#hash: MD5\n#software: marquee\n"
                  "#tb 0: %lld/%lld\n#media_type 0: video\n#codec_id 0: rawvideo\n"
                  "#dimensions 0: %dx%d\n#sar 0: %d/%d\n",
                  static_cast<long long>(tbNum), static_cast<long long>(tbDen), width_, height_,
                  sarNum, sarDen);
    text += line;
    std::snprintf(line, sizeof line,
                  "#tb 1: 1/%d\n#media_type 1: audio\n#codec_id 1: pcm_s16le\n"
                  "#sample_rate 1: %d\n#channel_layout_name 1: mono\n",
                  kSampleRate, kSampleRate);
    text += line;
    text += "#stream#, dts,        pts, duration,     size, hash\n";

    std::vector<std::uint8_t> block(kSoundBlock * 2);
    std::int64_t soundPts = 0;
    std::size_t have = std::fread(block.data(), 1, block.size(), sound);
    bool ok = std::ferror(sound) == 0;
    std::uint64_t picture = 0;
    while (ok && (picture < digests_.size() || have >= 2)) {
        // Picture k is at k * tbNum / tbDen seconds, the sound block at soundPts / 48000.
        const bool pictureFirst =
            picture < digests_.size() &&
            (have < 2 ||
             static_cast<std::int64_t>(picture) * tbNum * kSampleRate <= soundPts * tbDen);
        if (pictureFirst) {
            appendRow(text, 0, static_cast<std::int64_t>(picture), 1,
                      static_cast<std::size_t>(width_) * height_ * 4, digests_[picture]);
            ++picture;
            continue;
        }
        const std::size_t bytes = have & ~std::size_t{1};
        appendRow(text, 1, soundPts, static_cast<std::int64_t>(bytes / 2), bytes,
                  md5Of({block.data(), bytes}));
        soundPts += static_cast<std::int64_t>(bytes / 2);
        have = std::fread(block.data(), 1, block.size(), sound);
        ok = std::ferror(sound) == 0;
    }
    std::fclose(sound);
    if (!ok) {
        error = settings_.sound.string() + ": cannot read the sound back";
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), sums_.file()) != text.size()) {
        error = settings_.framemd5->string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool MkvWriter::complete(std::string& error) {
    if (!error_.empty()) {
        error = error_;
        abandon();
        return false;
    }
    if (frames_ == 0) {
        error = path_.string() + ": no frames";
        abandon();
        return false;
    }
    if (!ffmpeg_.finish(error) || (settings_.framemd5 && !writeFramemd5(error))) {
        abandon();
        return false;
    }
    return true;
}

bool MkvWriter::commit(std::string& error) {
    // The checksums are complete before the master appears, so a failure leaves neither.
    if (!file_.commit(error) || (settings_.framemd5 && !sums_.commit(error))) {
        abandon();
        return false;
    }
    return true;
}

void MkvWriter::abandon() {
    ffmpeg_.stop();
    file_.abandon();
    sums_.abandon();
}

}  // namespace marquee
