/*
 * Runs a show on the emulated PC without a window and records it as PNG pictures and a WAV file.
 * renderShow copies the image, opens the outputs, schedules the keys, attaches a Recorder as
 * observer of both machine and show, and runs the show to its end. The machine's callbacks deliver
 * refreshes, speaker changes and key queries, while the show's callbacks mark its opening, frames
 * and closing. Picture errors are held back during the run and reported by finish, which must come
 * after the last callback.
 */
#include "host/render.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "host/png_writer.h"
#include "host/speaker_synth.h"
#include "host/wav_writer.h"
#include "platform/cost_model.h"
#include "platform/monitor.h"
#include "show/show.h"

namespace marquee {

namespace {

// Enter, as the BIOS stores it: scan code 1Ch, character 0Dh.
constexpr std::uint16_t kEnterKey = 0x1C0D;

// Keeps references to the PC and the options, so both must outlive it. Which callbacks write
// pictures depends on the capture mode: refreshes as the monitor shows them, or frames from the
// adapter's memory.
class Recorder final : public MachineObserver, public ShowObserver {
public:
    Recorder(EmulatedPc& pc, const RenderOptions& options) : pc_(pc), options_(options) {
        // The RGB buffer is needed only for monitor pictures; in the other mode it stays null and
        // onRefresh never touches it.
        if (options.capture == Capture::refreshes) {
            rgb_ = std::make_unique<std::uint8_t[]>(kMonitorMaxBytes);
        }
    }

    bool openOutputs(std::string& error) {
        if (options_.pngDir) {
            std::error_code ec;
            std::filesystem::create_directories(*options_.pngDir, ec);
            // A directory that already exists is no error to create_directories; the second test
            // makes sure the path really is a directory.
            if (ec || !std::filesystem::is_directory(*options_.pngDir)) {
                error = options_.pngDir->string() + ": cannot create directory" +
                        (ec ? ": " + ec.message() : "");
                return false;
            }
        }
        if (options_.wavPath) {
            wav_ = std::make_unique<WavWriter>();
            if (!wav_->open(*options_.wavPath, error)) {
                return false;
            }
        }
        return true;
    }

    bool finish(std::string& error) {
        if (wav_) {
            // Carry the sound on to the machine's final time before closing the file; otherwise
            // whatever followed the last speaker change would be lost.
            synth_.advance(pc_.nowPs(), *wav_);
            if (!wav_->finish(error)) {
                return false;
            }
        }
        // A picture failure surfaces only here, once the WAV file has been completed. If both
        // fail, the WAV error is the one reported.
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        return true;
    }

    std::uint64_t frames() const { return frames_; }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        // Once error_ is set no more pictures are written, so the first failure is the one kept.
        if (options_.capture == Capture::refreshes && options_.pngDir && error_.empty()) {
            const MonitorFrame f = renderMonitor(pc, index, {rgb_.get(), kMonitorMaxBytes});
            char name[32];
            // Zero padding to six digits makes the names sort in numeric order up to 999999.
            std::snprintf(name, sizeof name, "refresh-%06llu.png",
                          static_cast<unsigned long long>(index));
            writeRgbPng(*options_.pngDir / name, f.width, f.height, rgb_.get(), error_);
        }
    }
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        if (wav_) {
            synth_.change(timePs, sounding, divisor, *wav_);
        }
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        // Without scheduled keys, Enter is typed at the key query whose index equals the frames
        // option, so a show waiting for a key can end. With scheduled keys this stays out of the
        // way.
        if (options_.keyTimes.empty() && index == options_.frames) {
            pc.typeKey(kEnterKey);
        }
    }

    // ShowObserver
    void onOpened() override { captureAdapter("opened.png"); }
    void onFrame(std::uint64_t number) override {
        frames_ = number;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
        captureAdapter(name);
    }
    void onClosed() override { captureAdapter("closed.png"); }

private:
    void captureAdapter(const char* name) {
        if (options_.capture != Capture::frames || !options_.pngDir || !error_.empty()) {
            return;
        }
        // The adapter's state as a program would read it back: framebuffer and DAC.
        writeIndexedPng(*options_.pngDir / name, 320, 200, pc_.framebuffer().data(),
                        pc_.dac().data(), error_);
    }

    EmulatedPc& pc_;
    const RenderOptions& options_;
    std::unique_ptr<std::uint8_t[]> rgb_;
    std::unique_ptr<WavWriter> wav_;
    SpeakerSynth synth_;
    std::uint64_t frames_ = 0;
    std::string error_;
};

}  // namespace

std::uint32_t hostTimeOfDayTicks() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds since local midnight: 01:02:03 is 3600 + 120 + 3 = 3723. They become timer clocks
    // first and BIOS ticks last, and the cast drops the fraction.
    const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return static_cast<std::uint32_t>(seconds * cost::kPitClockHz / cost::kPitTicksPerBiosTick);
}

RenderResult renderShow(const ShowImage& source, const RenderOptions& options) {
    RenderResult result;
    const auto wallStart = std::chrono::steady_clock::now();
    // The show runs on its image in place, so it gets its own copy and the caller's stays
    // unchanged.
    auto image = std::make_unique<ShowImage>(source);
    auto pc = std::make_unique<EmulatedPc>(options.machine);
    Recorder recorder(*pc, options);
    // Outputs are opened before anything runs, so a bad path fails without the cost of a whole
    // show.
    if (!recorder.openOutputs(result.error)) {
        return result;
    }
    for (double t : options.keyTimes) {
        // Key times are given in seconds and scheduled in picoseconds of machine time.
        pc->scheduleKey(static_cast<std::int64_t>(t * static_cast<double>(cost::kPsPerSecond)),
                        kEnterKey);
    }
    pc->setObserver(&recorder);
    pc->loadProgram();
    Show show{*image, *pc, &recorder};
    runShow(show);
    // Detach first, so that nothing reaches the recorder while it finishes.
    pc->setObserver(nullptr);
    if (!recorder.finish(result.error)) {
        return result;
    }
    result.ok = true;
    result.showFrames = recorder.frames();
    result.refreshes = pc->refreshesCompleted();
    result.virtualSeconds = pc->nowSeconds();
    result.exitCode = pc->exitCode();
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result;
}

}  // namespace marquee
