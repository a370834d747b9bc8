#include "record/exporter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cost_model.h"
#include "platform/monitor.h"
#include "record/gif_writer.h"
#include "record/mkv_writer.h"
#include "record/mp4_writer.h"
#include "record/wav_writer.h"

namespace marquee {

namespace {

constexpr std::int64_t kSampleRate = SpeakerSynth::kSampleRate;

std::int64_t toPs(double seconds) {
    return static_cast<std::int64_t>(
        std::llround(seconds * static_cast<double>(cost::kPsPerSecond)));
}

// A key of the show's description and the name a container's tag gives it.
struct TagName {
    std::string_view key;
    const char* name;
};

// MP4: the tags ffmpeg writes as the iTunes-style items players show.
constexpr TagName kMp4Tags[] = {{"title", "title"},        {"author", "artist"},
                                {"group", "album_artist"}, {"date", "date"},
                                {"source", "description"}, {"licence", "copyright"},
                                {"notes", "comment"}};
// Matroska: its own tag names where it has one, the key in capitals where it has not.
constexpr TagName kMkvTags[] = {
    {"title", "title"},   {"author", "ARTIST"},   {"group", "PUBLISHER"}, {"date", "DATE_RELEASED"},
    {"source", "SOURCE"}, {"licence", "LICENSE"}, {"notes", "COMMENT"}};

// The description as text, one "key: value" line a field; a value's further lines are indented,
// so that no line of it reads as a field of its own.
std::string aboutText(const std::vector<std::pair<std::string, std::string>>& about) {
    std::string text;
    for (const auto& [key, value] : about) {
        text += key + ": ";
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                    ++i;
                }
                text += "\n  ";
            } else if (c != '\0') {
                text += c;
            }
        }
        text += '\n';
    }
    return text;
}

template <std::size_t N>
std::vector<std::pair<std::string, std::string>> tagsOf(
    const std::vector<std::pair<std::string, std::string>>& about, const TagName (&names)[N]) {
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& [key, value] : about) {
        for (const TagName& t : names) {
            if (t.key == key) {
                tags.emplace_back(t.name, value);
            }
        }
    }
    return tags;
}

}  // namespace

// Raw little-endian samples into a file that ffmpeg reads.
class Exporter::RawSoundFile final : public SpeakerSynth::Sink {
public:
    // The file is borrowed: it is written and later flushed, but not closed here.
    explicit RawSoundFile(std::FILE* file) : file_(file) {}
    void samples(const std::int16_t* data, std::size_t count) override {
        // The buffer holds one synth block, so `count` must not exceed SpeakerSynth::kBlock.
        std::uint8_t bytes[2 * SpeakerSynth::kBlock];
        for (std::size_t i = 0; i < count; ++i) {
            // Going through the unsigned type gives the two's complement bytes: -2 is FFFEh,
            // stored as FEh, FFh.
            const auto v = static_cast<std::uint16_t>(data[i]);
            bytes[i * 2] = static_cast<std::uint8_t>(v & 0xFF);
            bytes[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        // A failure sticks and stops further writes; finish reports it.
        failed_ = failed_ || std::fwrite(bytes, 2, count, file_) != count;
    }
    bool failed() const { return failed_; }

private:
    std::FILE* file_;
    bool failed_ = false;
};

// Rounds to the nearest hundredth by adding half the divisor. Counting from the start each time
// keeps rounding errors from adding up: refreshes 2, 4, 6 and 8 fall at 3, 6, 9 and 11.
std::int64_t refreshCentis(std::uint64_t refreshes) {
    const auto n = static_cast<std::int64_t>(refreshes);
    return (n * cost::kDotsPerRefresh * 200 + cost::kDotClockHz) / (2 * cost::kDotClockHz);
}

// The same rounding, in samples; the doubled terms let the half be added in whole numbers.
std::uint64_t refreshSamples(std::uint64_t refreshes) {
    const auto n = static_cast<std::int64_t>(refreshes);
    return static_cast<std::uint64_t>(
        (n * cost::kDotsPerRefresh * kSampleRate * 2 + cost::kDotClockHz) /
        (2 * cost::kDotClockHz));
}

// Reducing the fraction keeps the rate exact, where a decimal would drift from the sound.
std::string refreshRateRational() {
    constexpr std::int64_t g = std::gcd(cost::kDotClockHz, cost::kDotsPerRefresh);
    return std::to_string(cost::kDotClockHz / g) + "/" + std::to_string(cost::kDotsPerRefresh / g);
}

// The synth's samples, counted from time 0, cut to the stretch for each output: the WAV runs
// as long as the refreshes, the MP4's sound as long as its frames at its frame rate.
class Exporter::SoundWindow final : public SpeakerSynth::Sink {
public:
    // Marks a length not known yet; such an output takes everything from the start on.
    static constexpr std::uint64_t kOpen = ~0ULL;
    struct Output {
        SpeakerSynth::Sink* sink = nullptr;
        std::uint64_t length = kOpen;
        std::uint64_t written = 0;
    };

    // The order of adding gives the index that setLength takes. There is room for two sinks and no
    // check.
    void add(SpeakerSynth::Sink* sink) { outputs_[count_++].sink = sink; }
    bool any() const { return count_ > 0; }
    void begin() {
        started_ = true;
        start_ = position_;
    }
    void setLength(std::size_t output, std::uint64_t length) { outputs_[output].length = length; }
    // One output still open makes this the largest value there is, so the lengths must be set
    // first.
    std::uint64_t longest() const {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            n = std::max(n, outputs_[i].length);
        }
        return n;
    }
    std::uint64_t start() const { return start_; }

    void samples(const std::int16_t* data, std::size_t count) override {
        const std::uint64_t first = position_;
        position_ += count;
        if (!started_) {
            return;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            Output& o = outputs_[i];
            // Positions count from time 0. With start 1000, length 500 and 400 written, a block
            // covering 1400 to 1655 passes on its first 100 samples.
            const std::uint64_t from = std::max(first, start_ + o.written);
            const std::uint64_t to =
                std::min(position_, o.length == kOpen ? position_ : start_ + o.length);
            if (from < to) {
                o.sink->samples(data + (from - first), static_cast<std::size_t>(to - from));
                o.written += to - from;
            }
        }
    }

    // Silence up to each output's length, should the synth hold samples back.
    void pad() {
        static const std::int16_t kSilence[SpeakerSynth::kBlock] = {};
        for (std::size_t i = 0; i < count_; ++i) {
            Output& o = outputs_[i];
            // An open output has no end to pad to and is skipped. The pieces are at most one
            // block, which the raw file's buffer requires.
            while (o.length != kOpen && o.written < o.length) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(o.length - o.written, SpeakerSynth::kBlock));
                o.sink->samples(kSilence, n);
                o.written += n;
            }
        }
    }

private:
    Output outputs_[2];
    std::size_t count_ = 0;
    bool started_ = false;
    std::uint64_t start_ = 0;
    std::uint64_t position_ = 0;
};

Exporter::Exporter(const RenderOptions& options, Pass pass, SoundFiles sound)
    : options_(options), pass_(pass), soundFiles_(std::move(sound)) {}

Exporter::~Exporter() { abandon(); }

bool Exporter::writesFiles() const {
    return options_.gifPath || options_.mp4Path || options_.mkvPath || options_.wavPath;
}

bool Exporter::open(std::string& error) {
    sound_ = std::make_unique<SoundWindow>();
    if (pass_ == Pass::sound) {
        // The MP4's first, as end() counts them.
        if (soundFiles_.mp4Out) {
            rawSound_ = std::make_unique<RawSoundFile>(soundFiles_.mp4Out);
            sound_->add(rawSound_.get());
        }
        if (soundFiles_.mkvOut) {
            rawMkvSound_ = std::make_unique<RawSoundFile>(soundFiles_.mkvOut);
            sound_->add(rawMkvSound_.get());
        }
        return true;
    }
    if (options_.gifPath || options_.mp4Path || options_.mkvPath) {
        indices_ = std::make_unique<std::uint8_t[]>(kMonitorMaxPixels);
    }
    if (options_.gifPath) {
        gif_ = std::make_unique<GifWriter>();
        if (!gif_->open(*options_.gifPath, exportCanvas(options_.gifScale, options_.aspect), error,
                        aboutText(options_.about))) {
            return false;
        }
    }
    if (options_.mp4Path) {
        Mp4Settings settings;
        settings.canvas = exportCanvas(options_.mp4Scale, options_.aspect);
        if (options_.mp4Fps) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.10g", *options_.mp4Fps);
            settings.frameRate = rate;
        } else {
            settings.frameRate = refreshRateRational();
        }
        settings.sound = soundFiles_.mp4In;
        settings.metadata = tagsOf(options_.about, kMp4Tags);
        mp4_ = std::make_unique<Mp4Writer>();
        if (!mp4_->open(*options_.mp4Path, settings, error)) {
            return false;
        }
    }
    if (options_.mkvPath) {
        MkvSettings settings;
        settings.frameRate = refreshRateRational();
        settings.sound = soundFiles_.mkvIn;
        settings.metadata = tagsOf(options_.about, kMkvTags);
        if (sourceSums_.size > 0) {
            for (const auto& [name, value] :
                 {std::pair<const char*, std::string>{"SHOW_IMAGE_SIZE",
                                                      std::to_string(sourceSums_.size)},
                  {"SHOW_IMAGE_MD5", sourceSums_.md5},
                  {"SHOW_IMAGE_SHA1", sourceSums_.sha1},
                  {"SHOW_IMAGE_SHA256", sourceSums_.sha256},
                  {"SHOW_IMAGE_CRC32", sourceSums_.crc32}}) {
                settings.metadata.emplace_back(name, value);
            }
        }
        settings.framemd5 = options_.framemd5Path;
        // A show frame is two refreshes; the closing adds a few.
        settings.expectedFrames = options_.frames * 2 + 1024;
        mkv_ = std::make_unique<MkvWriter>();
        if (!mkv_->open(*options_.mkvPath, settings, error)) {
            return false;
        }
    }
    if (options_.wavPath) {
        wav_ = std::make_unique<WavWriter>();
        if (!wav_->open(*options_.wavPath, error)) {
            return false;
        }
        sound_->add(wav_.get());
    }
    return true;
}

// The refresh (counted from the stretch's start) that MP4 frame `frame` shows: the nearest
// one to the frame's time.
std::uint64_t Exporter::mp4FrameRefresh(std::uint64_t frame) const {
    if (!options_.mp4Fps) {
        return frame;
    }
    // At 30 frames a second this is about 2.336, so frames 0, 1, 2 and 3 show refreshes 0, 2, 5
    // and 7.
    const double refreshesPerFrame =
        static_cast<double>(cost::kDotClockHz) /
        (static_cast<double>(cost::kDotsPerRefresh) * *options_.mp4Fps);
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(frame) * refreshesPerFrame));
}

void Exporter::onRefresh(const EmulatedPc& pc, std::uint64_t index) {
    if (ended_) {
        return;
    }
    const std::int64_t now = pc.nowPs();
    if (!started_) {
        const bool begins = options_.fromSeconds ? now >= toPs(*options_.fromSeconds)
                                                 : pc.displayMode() == DisplayMode::graphics;
        if (!begins) {
            return;
        }
        started_ = true;
        startPs_ = now;
        // Everything before the first frame is produced now, and dropped.
        synth_.advance(now, *sound_);
        sound_->begin();
    }
    if (options_.toSeconds && now >= toPs(*options_.toSeconds)) {
        end();
        return;
    }
    const std::uint64_t k = refreshes_++;
    const bool wantsPicture = pass_ == Pass::outputs && (gif_ || mp4_ || mkv_);
    MonitorFrame frame{};
    if (wantsPicture) {
        frame = renderMonitorIndexed(pc, index, {indices_.get(), kMonitorMaxPixels}, palette_);
    }
    // The GIF shows every second refresh: 70 a second cannot be said in hundredths.
    if (gif_ && k % 2 == 0) {
        gif_->addFrame(indices_.get(), frame.width, frame.height, palette_, refreshCentis(k));
    }
    while (mp4FrameRefresh(mp4Frames_) <= k) {
        if (mp4_) {
            mp4_->addFrame(indices_.get(), frame.width, frame.height, palette_);
        }
        ++mp4Frames_;
    }
    if (options_.mkvPath) {
        if (mkv_) {
            mkv_->addFrame(indices_.get(), frame.width, frame.height, palette_, pc.nowSeconds());
        }
        ++mkvFrames_;
    }
}

// Changes before the stretch are passed on too, so that a tone already sounding at the start is
// heard; the window drops the earlier samples.
void Exporter::onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) {
    if (!ended_ && sound_ && sound_->any()) {
        synth_.change(timePs, sounding, divisor, *sound_);
    }
}

// With an end time given, the stretch runs on past the closing until that time or the end of the
// run.
void Exporter::onClosed() {
    if (!options_.toSeconds) {
        end();
    }
}

void Exporter::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (!started_ || !sound_ || !sound_->any()) {
        return;
    }
    const std::uint64_t wavLength = refreshSamples(refreshes_);
    const std::uint64_t mp4Length =
        options_.mp4Fps ? static_cast<std::uint64_t>(std::llround(static_cast<double>(mp4Frames_) *
                                                                  kSampleRate / *options_.mp4Fps))
                        : wavLength;
    if (pass_ == Pass::sound) {
        std::size_t output = 0;
        if (rawSound_) {
            sound_->setLength(output++, mp4Length);
        }
        if (rawMkvSound_) {
            sound_->setLength(output, wavLength);
        }
    } else {
        sound_->setLength(0, wavLength);
    }
    const std::uint64_t last = sound_->start() + sound_->longest();
    // The moment the last wanted sample ends.
    const auto whole = static_cast<std::int64_t>(last / kSampleRate);
    const auto part = static_cast<std::int64_t>(last % kSampleRate);
    const std::int64_t endPs =
        whole * cost::kPsPerSecond + (part * cost::kPsPerSecond + kSampleRate - 1) / kSampleRate;
    synth_.finish(endPs, *sound_);
    sound_->pad();
}

bool Exporter::finish(const EmulatedPc& pc, std::string& error) {
    end();
    if (writesFiles() && refreshes_ == 0) {
        char text[160];
        if (options_.fromSeconds) {
            std::snprintf(text, sizeof text,
                          "nothing to export: the show ran for %.3f s, --from is %.3f s",
                          pc.nowSeconds(), *options_.fromSeconds);
        } else {
            std::snprintf(text, sizeof text, "nothing to export: the show never reached mode 13h");
        }
        error = text;
        abandon();
        return false;
    }
    if (rawSound_ && (rawSound_->failed() || std::fflush(soundFiles_.mp4Out) != 0)) {
        error = std::string("cannot write the MP4's sound: ") + std::strerror(errno);
        return false;
    }
    if (rawMkvSound_ && (rawMkvSound_->failed() || std::fflush(soundFiles_.mkvOut) != 0)) {
        error = std::string("cannot write the MKV's sound: ") + std::strerror(errno);
        return false;
    }
    // ffmpeg is the likeliest to fail, so its files are completed first and renamed only
    // when both are: a failure then leaves no output renamed into place.
    if ((mp4_ && !mp4_->complete(error)) || (mkv_ && !mkv_->complete(error)) ||
        (mp4_ && !mp4_->commit(error)) || (mkv_ && !mkv_->commit(error))) {
        abandon();
        return false;
    }
    if (gif_ && !gif_->finish(refreshCentis(refreshes_), error)) {
        abandon();
        return false;
    }
    if (wav_ && !wav_->finish(error)) {
        abandon();
        return false;
    }
    return true;
}

void Exporter::abandon() {
    if (gif_) {
        gif_->abandon();
    }
    if (mp4_) {
        mp4_->abandon();
    }
    if (mkv_) {
        mkv_->abandon();
    }
    wav_.reset();
}

double Exporter::startSeconds() const {
    return static_cast<double>(startPs_) / static_cast<double>(cost::kPsPerSecond);
}

// Taken from the refresh count, so it is the length of the pictures without the rounding of any
// file format.
double Exporter::seconds() const {
    return static_cast<double>(refreshes_ * cost::kDotsPerRefresh) /
           static_cast<double>(cost::kDotClockHz);
}

}  // namespace marquee
