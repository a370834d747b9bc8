#include "record/mp4_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/monitor.h"

namespace marquee {

namespace {

constexpr std::size_t kStagingBytes = 1 << 20;

}  // namespace

Mp4Writer::~Mp4Writer() { abandon(); }

bool Mp4Writer::open(const std::filesystem::path& path, const Mp4Settings& settings,
                     std::string& error) {
    path_ = path;
    canvas_ = settings.canvas;
    const std::filesystem::path ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) {
        error = path.string() +
                ": writing MP4 needs the ffmpeg program, which is not on PATH "
                "(install the Debian package ffmpeg)";
        return false;
    }
    graphicsMap_ = std::make_unique<PixelMap>();
    graphicsMap_->build(320, 200, canvas_);
    textMap_ = std::make_unique<PixelMap>();
    textMap_->build(kTextPixelWidth, kTextPixelHeight, canvas_);
    row_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(canvas_.width));
    vPlane_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(canvas_.width / 2) *
                                               (canvas_.height / 2));
    const std::size_t frameBytes = static_cast<std::size_t>(canvas_.width) * canvas_.height * 3 / 2;

    if (!file_.open(path, error)) {
        return false;
    }
    const std::string size = std::to_string(canvas_.width) + "x" + std::to_string(canvas_.height);
    std::vector<std::string> args = {
        ffmpeg.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
        "-pixel_format", "yuv420p", "-video_size", size, "-framerate", settings.frameRate, "-i",
        "pipe:0", "-f", "s16le", "-ar", "48000", "-ac", "1", "-i", asFfmpegFile(settings.sound),
        "-map", "0:v:0", "-map", "1:a:0",
        // The frames are BT.709 already: said of them
        // first, so that an ffmpeg that converts to the
        // colours asked for below (7 and later) has
        // nothing to convert.
        "-vf",
        "setparams=range=tv:color_primaries=bt709:"
        "color_trc=bt709:colorspace=bt709",
        "-color_range", "tv", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace",
        "bt709", "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-c:a", "aac", "-b:a",
        "128k", "-movflags", "+faststart"};
    // The show's description, each value one argument: no shell, no quoting to get wrong.
    for (const auto& [key, value] : settings.metadata) {
        args.push_back("-metadata");
        args.push_back(key + "=" + value);
    }
    for (const char* a : {"-f", "mp4"}) {
        args.emplace_back(a);
    }
    args.push_back(asFfmpegFile(file_.tempPath()));
    if (!ffmpeg_.start(args, path.string(), std::min(frameBytes, kStagingBytes), error)) {
        abandon();
        return false;
    }
    return true;
}

void Mp4Writer::addFrame(const std::uint8_t* indices, int width, int height,
                         const std::uint8_t* palette8) {
    if (!ffmpeg_.running()) {
        return;
    }
    // BT.709 in video range for each of the frame's colours; chroma kept four times over, as
    // the sum of a 2x2 block is.
    std::uint8_t luma[256];
    int cb[256];
    int cr[256];
    for (int i = 0; i < 256; ++i) {
        const double r = palette8[i * 3];
        const double g = palette8[i * 3 + 1];
        const double b = palette8[i * 3 + 2];
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        luma[i] = static_cast<std::uint8_t>(std::lround(16.0 + y * 219.0 / 255.0));
        cb[i] = static_cast<int>(std::lround(4 * (128.0 + (b - y) / 1.8556 * 224.0 / 255.0)));
        cr[i] = static_cast<int>(std::lround(4 * (128.0 + (r - y) / 1.5748 * 224.0 / 255.0)));
    }
    const PixelMap& map = width == 320 && height == 200 ? *graphicsMap_ : *textMap_;
    const int w = canvas_.width;
    const int h = canvas_.height;
    std::uint8_t* row = row_.get();
    int builtRow = -1;
    for (int y = 0; y < h; ++y) {
        const int sourceRow = map.row(y);
        if (sourceRow != builtRow) {
            const std::uint8_t* source = indices + static_cast<std::size_t>(sourceRow) * width;
            for (int x = 0; x < w; ++x) {
                row[x] = luma[source[map.column(x)]];
            }
            builtRow = sourceRow;
        }
        if (!ffmpeg_.put(row, static_cast<std::size_t>(w))) {
            return;
        }
    }
    // The chroma planes: U goes out row by row, V waits for it.
    const int cw = w / 2;
    int builtTop = -1;
    int builtBottom = -1;
    for (int cy = 0; cy < h / 2; ++cy) {
        const int top = map.row(2 * cy);
        const int bottom = map.row(2 * cy + 1);
        std::uint8_t* v = vPlane_.get() + static_cast<std::size_t>(cy) * cw;
        if (top != builtTop || bottom != builtBottom) {
            const std::uint8_t* a = indices + static_cast<std::size_t>(top) * width;
            const std::uint8_t* b = indices + static_cast<std::size_t>(bottom) * width;
            for (int cx = 0; cx < cw; ++cx) {
                const int c0 = map.column(2 * cx);
                const int c1 = map.column(2 * cx + 1);
                const int u = cb[a[c0]] + cb[a[c1]] + cb[b[c0]] + cb[b[c1]];
                const int vv = cr[a[c0]] + cr[a[c1]] + cr[b[c0]] + cr[b[c1]];
                row[cx] = static_cast<std::uint8_t>((u + 8) / 16);
                v[cx] = static_cast<std::uint8_t>((vv + 8) / 16);
            }
            builtTop = top;
            builtBottom = bottom;
        } else {
            std::memcpy(v, v - cw, static_cast<std::size_t>(cw));
        }
        if (!ffmpeg_.put(row, static_cast<std::size_t>(cw))) {
            return;
        }
    }
    if (!ffmpeg_.put(vPlane_.get(), static_cast<std::size_t>(cw) * (h / 2))) {
        return;
    }
    ++frames_;
}

bool Mp4Writer::complete(std::string& error) {
    if (!ffmpeg_.finish(error)) {
        abandon();
        return false;
    }
    return true;
}

bool Mp4Writer::commit(std::string& error) {
    if (!file_.commit(error)) {
        abandon();
        return false;
    }
    return true;
}

void Mp4Writer::abandon() {
    ffmpeg_.stop();
    file_.abandon();
}

}  // namespace marquee
