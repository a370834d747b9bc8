#include "record/recorder.h"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/atomic_file.h"
#include "files/checksums.h"
#include "files/png_writer.h"
#include "platform/cost_model.h"
#include "platform/monitor.h"
#include "record/capture_png_writer.h"
#include "record/exporter.h"
#include "record/mp4_writer.h"
#include "record/progress.h"
#include "show/show.h"

namespace marquee {

namespace {

// Enter, as the BIOS stores it: scan code 1Ch, character 0Dh.
constexpr std::uint16_t kEnterKey = 0x1C0D;

// A line on standard error, rewritten in place a few times a second.
class ProgressLine {
public:
    ProgressLine(bool enabled, const char* label, std::optional<double> endSeconds)
        : enabled_(enabled),
          label_(label),
          endSeconds_(endSeconds),
          start_(std::chrono::steady_clock::now()),
          last_(start_) {}

    // Calls are counted only once a line is shown, so the first call prints and after it 31 of
    // every 32 return without reading the clock.
    void update(std::uint64_t frames, double emulatedSeconds) {
        // The line appears at once; then the clock is read only every few refreshes.
        if (!enabled_ || (shown_ && ++calls_ % 32 != 0)) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Both limits apply: if 32 refreshes take 100 ms, the checks at 100 and 200 ms print
        // nothing and the one at 300 ms does.
        if (shown_ && now - last_ < std::chrono::milliseconds(250)) {
            return;
        }
        last_ = now;
        print(frames, emulatedSeconds, now);
    }

    // Skips the limits of update, so the last line holds the final counts, and moves to a new line
    // so that later output does not run into it.
    void end(std::uint64_t frames, double emulatedSeconds) {
        if (enabled_) {
            print(frames, emulatedSeconds, std::chrono::steady_clock::now());
            const ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
            (void)ignored;
        }
    }

private:
    void print(std::uint64_t frames, double emulatedSeconds,
               std::chrono::steady_clock::time_point now) {
        ProgressState state;
        state.label = label_;
        state.frames = frames;
        state.emulatedSeconds = emulatedSeconds;
        state.wallSeconds = std::chrono::duration<double>(now - start_).count();
        state.endSeconds = endSeconds_;
        // The line is rewritten in place; blanks cover what a longer one left.
        const std::string line = "\r" + progressText(state) + "   ";
        const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        shown_ = true;
    }

    bool enabled_;
    const char* label_;
    std::optional<double> endSeconds_;
    // Must stay declared before last_, which the constructor initializes from it; members are
    // initialized in the order of declaration.
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
    std::uint64_t calls_ = 0;
    bool shown_ = false;
};

class Recorder final : public MachineObserver, public ShowObserver {
public:
    Recorder(EmulatedPc& pc, const RenderOptions& options, Exporter& exporter, bool captures,
             ProgressLine& progress)
        : pc_(pc),
          options_(options),
          exporter_(exporter),
          captures_(captures),
          progress_(progress) {
        if (captures_ && options.capture == Capture::refreshes) {
            indices_ = std::make_unique<std::uint8_t[]>(kMonitorMaxPixels);
        }
        text_ = pngTextChunks(options.about);
        captureWriter_.setText(text_);
    }

    // The capture directory is made first, so if that fails the exporter has not been opened.
    bool openOutputs(std::string& error) {
        if (captures_ && options_.pngDir) {
            std::error_code ec;
            std::filesystem::create_directories(*options_.pngDir, ec);
            if (ec || !std::filesystem::is_directory(*options_.pngDir)) {
                error = options_.pngDir->string() + ": cannot create directory" +
                        (ec ? ": " + ec.message() : "");
                return false;
            }
        }
        return exporter_.open(error);
    }

    // A capture error takes precedence: the exporter is abandoned and its own finish is not
    // called. Otherwise success depends on the exporter alone.
    bool finish(std::string& error) {
        if (!error_.empty()) {
            error = error_;
            exporter_.abandon();
            return false;
        }
        return exporter_.finish(pc_, error);
    }

    std::uint64_t frames() const { return frames_; }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        // After a first error no more captures are tried, but the run goes on and the exporter
        // still gets each refresh.
        if (captures_ && options_.capture == Capture::refreshes && options_.pngDir &&
            error_.empty()) {
            // The monitor never shows more than the DAC's 256 colours at once: an indexed PNG
            // holds the same RGB values in a third of the bytes, and is quicker to write.
            const MonitorFrame f =
                renderMonitorIndexed(pc, index, {indices_.get(), kMonitorMaxPixels}, palette_);
            char name[32];
            std::snprintf(name, sizeof name, "refresh-%06llu.png",
                          static_cast<unsigned long long>(index));
            captureWriter_.write(*options_.pngDir / name, f.width, f.height, indices_.get(),
                                 palette_.data(), error_);
        }
        exporter_.onRefresh(pc, index);
        // Limited to the output pass, so that a caller is not told of the same refresh twice when
        // an MP4 makes the show run two times.
        if (captures_ && options_.onRefresh) {
            options_.onRefresh(pc, index);
        }
        // Shows the machine's own refresh number until the exporter has counted its first refresh,
        // then the exporter's count.
        progress_.update(exporter_.refreshes() > 0 ? exporter_.refreshes() : index,
                         pc.nowSeconds());
    }
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        exporter_.onSpeaker(timePs, sounding, divisor);
    }
    // Ends the show by typing Enter. Without scheduled keys this happens at the query whose index
    // equals options_.frames, or at an earlier one if the exporter is over and this pass writes no
    // PNGs. The sound pass has captures_ false, so it can stop early even when the output pass has
    // to go on for its captures.
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (options_.keyTimes.empty() && index == options_.frames) {
            pc.typeKey(kEnterKey);
        } else if (exporter_.over() && !endKeyTyped_ && !(captures_ && options_.pngDir)) {
            // Past the exported stretch nothing more is recorded: end the show.
            endKeyTyped_ = pc.typeKey(kEnterKey);
        }
    }

    // ShowObserver
    void onOpened() override { captureAdapter("opened.png"); }
    void onFrame(std::uint64_t number) override {
        frames_ = number;
        if (captures_ && options_.onFrame) {
            options_.onFrame(number, pc_.nowSeconds());
        }
        if (capturesFrames()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06llu.png",
                          static_cast<unsigned long long>(number));
            captureAdapter(name);
        }
    }
    void onClosed() override {
        captureAdapter("closed.png");
        exporter_.onClosed();
    }

private:
    // Also guards opened.png and closed.png through captureAdapter, so these two are not written
    // when refreshes are captured.
    bool capturesFrames() const {
        return captures_ && options_.capture == Capture::frames && options_.pngDir &&
               error_.empty();
    }

    void captureAdapter(const char* name) {
        if (!capturesFrames()) {
            return;
        }
        // The adapter's state as a program would read it back: framebuffer and DAC.
        writeIndexedPng(*options_.pngDir / name, 320, 200, pc_.framebuffer().data(),
                        pc_.dac().data(), error_, text_);
    }

    EmulatedPc& pc_;
    const RenderOptions& options_;
    Exporter& exporter_;
    bool captures_;
    ProgressLine& progress_;
    std::unique_ptr<std::uint8_t[]> indices_;
    std::array<std::uint8_t, 768> palette_{};
    CapturePngWriter captureWriter_;
    std::vector<PngChunk> text_;
    std::uint64_t frames_ = 0;
    bool endKeyTyped_ = false;
    // Empty while captures succeed. Each capture first checks that it is empty, so a later one
    // cannot replace the first message.
    std::string error_;
};

// One run of the show, with the outputs of `pass`.
RenderResult runOnce(const ShowImage& source, const RenderOptions& options, Exporter::Pass pass,
                     const Exporter::SoundFiles& sound) {
    RenderResult result;
    auto image = std::make_unique<ShowImage>(source);
    auto pc = std::make_unique<EmulatedPc>(options.machine);
    Exporter exporter(options, pass, sound);
    if (options.mkvPath && pass == Exporter::Pass::outputs) {
        exporter.setSourceChecksums(checksumsOf({source.bytes(), kShowImageBytes}));
    }
    const bool outputs = pass == Exporter::Pass::outputs;
    ProgressLine progress(options.progress, outputs ? "render" : "sound", options.toSeconds);
    Recorder recorder(*pc, options, exporter, outputs, progress);
    if (!recorder.openOutputs(result.error)) {
        return result;
    }
    for (double t : options.keyTimes) {
        pc->scheduleKey(static_cast<std::int64_t>(t * static_cast<double>(cost::kPsPerSecond)),
                        kEnterKey);
    }
    pc->setObserver(&recorder);
    pc->loadProgram();
    Show show{*image, *pc, &recorder};
    runShow(show);
    pc->setObserver(nullptr);
    const bool finished = recorder.finish(result.error);
    progress.end(exporter.refreshes() > 0 ? exporter.refreshes() : pc->refreshesCompleted(),
                 pc->nowSeconds());
    if (!finished) {
        return result;
    }
    result.ok = true;
    result.showFrames = recorder.frames();
    result.refreshes = pc->refreshesCompleted();
    result.virtualSeconds = pc->nowSeconds();
    result.exitCode = pc->exitCode();
    result.exportedRefreshes = exporter.refreshes();
    result.exportStartSeconds = exporter.startSeconds();
    result.exportSeconds = exporter.seconds();
    result.mp4Frames = exporter.mp4Frames();
    result.mkvFrames = exporter.mkvFrames();
    return result;
}

}  // namespace

// Lists, in sorted order, the names in a folder that match those the recorder gives its captures.
// Only the name is checked. A folder that cannot be read gives an empty list, and an error part
// way gives what was found so far.
std::vector<std::string> captureFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool capture = name == "opened.png" || name == "closed.png";
        for (const char* prefix : {"frame-", "refresh-"}) {
            const std::size_t p = std::strlen(prefix);
            // The length is tested first, which keeps the later positions in range. For
            // "frame-000012.png" p is 6 and the size 16: digits at 6 to 11, the extension from 12.
            if (name.size() == p + 10 && name.compare(0, p, prefix) == 0 &&
                name.compare(p + 6, 4, ".png") == 0 &&
                std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p),
                            name.begin() + static_cast<std::ptrdiff_t>(p + 6),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                capture = true;
            }
        }
        if (capture) {
            found.push_back(name);
        }
    }
    // Directory order is unspecified; with six padded digits, sorting by text also sorts by
    // number.
    std::sort(found.begin(), found.end());
    return found;
}

RenderResult renderShow(const ShowImage& source, const RenderOptions& options) {
    const auto wallStart = std::chrono::steady_clock::now();
    RenderResult result;
    if (!options.mp4Path && !options.mkvPath) {
        result = runOnce(source, options, Exporter::Pass::outputs, {});
    } else {
        const std::filesystem::path& video = options.mp4Path ? *options.mp4Path : *options.mkvPath;
        if (findFfmpeg().empty()) {
            result.error = video.string() + ": writing " + (options.mp4Path ? "MP4" : "MKV") +
                           " needs the ffmpeg program, which is not on PATH "
                           "(install the Debian package ffmpeg)";
            return result;
        }
        // The videos' sound is made by a first run of the (deterministic) show, so that ffmpeg
        // has all of it while the frames of the second run arrive. Each video has its own, as
        // long as its frames: the MKV every refresh, the MP4 perhaps another rate.
        // Beside the video and never renamed into place: removed at the end.
        AtomicFile mp4Sound;
        AtomicFile mkvSound;
        Exporter::SoundFiles sound;
        if (options.mp4Path) {
            if (!mp4Sound.openScratch(*options.mp4Path, result.error)) {
                return result;
            }
            sound.mp4Out = mp4Sound.file();
            sound.mp4In = mp4Sound.tempPath();
        }
        if (options.mkvPath) {
            if (!mkvSound.openScratch(*options.mkvPath, result.error)) {
                return result;
            }
            sound.mkvOut = mkvSound.file();
            sound.mkvIn = mkvSound.tempPath();
        }
        const RenderResult first = runOnce(source, options, Exporter::Pass::sound, sound);
        if (!first.ok) {
            return first;
        }
        result = runOnce(source, options, Exporter::Pass::outputs, sound);
        if (result.ok &&
            (result.mp4Frames != first.mp4Frames || result.mkvFrames != first.mkvFrames)) {
            result.ok = false;
            result.error = video.string() + ": the show ran differently the second time";
        }
    }
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result;
}

}  // namespace marquee
