// The emulated PC under the show: a VGA card with its DAC, registers, framebuffer, text screen
// and ROM fonts; the BIOS tick and the 1Ch vector; PIT channel 2 and the speaker gates; the
// BIOS keyboard buffer; and a deterministic virtual clock. It never reads a host clock: time
// passes only through the work the show does and the waits it makes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace marquee {

class EmulatedPc;

// Default DOS screen contents: character/attribute pairs, 80 x 25.
inline constexpr std::size_t kTextScreenBytes = 4000;

struct MachineSettings {
    // The BIOS tick count when the show starts (the time of day, in ticks).
    std::uint32_t startTicks = 0;
    // The DOS text screen the show is started from, and where the cursor stands on it.
    std::array<std::uint8_t, kTextScreenBytes> textScreen{};
    std::uint8_t cursorRow = 0;
    std::uint8_t cursorColumn = 0;
};

// A DOS screen of our own: a few lines ending at the prompt with the command typed.
MachineSettings defaultMachineSettings();

// What a frontend hears of the machine. Every call happens on the show's own thread, inside
// the platform operation during which the event falls.
class MachineObserver {
public:
    virtual ~MachineObserver() = default;
    // The display has finished scanning out refresh number `index` (from 1).
    virtual void onRefresh(EmulatedPc& pc, std::uint64_t index) {
        (void)pc;
        (void)index;
    }
    // The speaker output changed: sounding (both gates of port 61h on) at 1193180/divisor Hz.
    virtual void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) {
        (void)timePs;
        (void)sounding;
        (void)divisor;
    }
    // The program asks whether a key waits, for the `index`-th time (from 1); a key typed
    // here is seen by that query.
    virtual void onKeyQuery(EmulatedPc& pc, std::uint64_t index) {
        (void)pc;
        (void)index;
    }
    // The program waits (for a retrace or a tick); virtual time will next stand at `untilPs`.
    // A long wait comes as several calls, one up to each refresh, tick or key inside it. A
    // frontend that follows the wall clock sleeps here.
    virtual void onWait(EmulatedPc& pc, std::int64_t untilPs) {
        (void)pc;
        (void)untilPs;
    }
};

enum class DisplayMode : std::uint8_t { text, graphics };

class EmulatedPc final : public Platform {
public:
    explicit EmulatedPc(const MachineSettings& settings);

    void setObserver(MachineObserver* observer) { observer_ = observer; }

    // DOS loads the program: the time from the command's Enter to the program's first step,
    // with the DOS screen on display. Frontends call it once before running the show.
    void loadProgram();

    // Types a key at a virtual time (or at once if that time has passed). At most 64 pending.
    void scheduleKey(std::int64_t timePs, std::uint16_t keystroke);
    // Puts a keystroke (scan code high, character low) into the BIOS buffer; false when full.
    bool typeKey(std::uint16_t keystroke);

    // --- Platform ---
    void setVideoMode(std::uint8_t mode) override;
    void setDacEntries(std::uint8_t first, unsigned count, const std::uint8_t* rgb) override;
    void readDacEntries(std::uint8_t first, unsigned count, std::uint8_t* rgb) override;
    void waitRetrace() override;
    void screenOff() override;
    void screenOn() override;
    void writeRegisterList(RegisterList list) override;
    void readFontPlane(RegisterList open, RegisterList close, std::uint8_t* dest) override;
    void writeFontPlane(RegisterList open, RegisterList close, const std::uint8_t* source) override;
    FarPointer romFontPointer(std::uint8_t selector) override;
    std::uint32_t readTicks() override;
    FarPointer hookTimerTick(TickHandler handler) override;
    void restoreTimerTick(FarPointer saved) override;
    void speakerOn() override;
    void speakerOff() override;
    void setTone(std::uint16_t hz) override;
    bool keyWaiting() override;
    void readKey() override;
    void exitProgram(std::uint8_t code) override;
    void disableInterrupts() override;
    void enableInterrupts() override;
    void writeVideoMemory(std::uint16_t offset, const std::uint8_t* source,
                          std::size_t count) override;
    std::span<const std::uint8_t> romBytes(FarPointer at) override;
    void cpuWork(CpuWork kind, std::uint32_t count) override;

    // --- State, for frontends and tests ---
    std::int64_t nowPs() const { return now_; }
    double nowSeconds() const;
    std::uint64_t refreshesCompleted() const { return refreshesDone_; }
    DisplayMode displayMode() const { return mode_; }
    std::uint8_t videoModeNumber() const { return modeNumber_; }
    bool displayEnabled() const { return (sequencer_[1] & 0x20) == 0; }
    bool inRetrace() const;
    std::span<const std::uint8_t, 64000> framebuffer() const { return framebuffer_; }
    std::span<const std::uint8_t, 768> dac() const { return dac_; }
    std::span<const std::uint8_t, kTextScreenBytes> textMemory() const { return textMemory_; }
    std::span<const std::uint8_t, kFontPlaneBytes> fontPlane() const { return fontPlane_; }
    std::uint8_t cursorRow() const { return cursorRow_; }
    std::uint8_t cursorColumn() const { return cursorColumn_; }
    std::uint32_t biosTicks() const { return biosTicks_; }
    bool midnightFlag() const { return midnightFlag_; }
    std::uint8_t sequencerRegister(std::uint8_t index) const { return sequencer_[index & 7]; }
    std::uint8_t graphicsRegister(std::uint8_t index) const { return graphics_[index & 15]; }
    FarPointer timerVector() const { return vector1C_; }
    bool speakerSounding() const { return (port61_ & 3) == 3; }
    std::uint16_t pitDivisor() const { return pitDivisor_; }
    std::uint8_t port61() const { return port61_; }
    unsigned keysInBuffer() const;
    bool exited() const { return exited_; }
    std::uint8_t exitCode() const { return exitCode_; }
    bool interruptsEnabled() const { return interruptsEnabled_; }

    // What the monitor shows, as a frontend can tell it changed without comparing it: every
    // write that may change the picture takes the next number of one count, and each part
    // keeps the number of its last write. A frontend remembers the numbers it has drawn.
    // The framebuffer's rows, each on its own; the DAC; everything else that decides the
    // picture (the mode, blanking, the registers, the text screen and its font).
    std::uint64_t videoWrites() const { return videoWrites_; }
    std::span<const std::uint64_t, 200> rowWrites() const { return rowWrites_; }
    std::uint64_t dacWrites() const { return dacWrites_; }
    std::uint64_t displayWrites() const { return displayWrites_; }

    // The handler's segment:offset while it is installed, and the BIOS's own vector before.
    static constexpr FarPointer kBiosTimerVector{0xFF53, 0xF000};
    static constexpr FarPointer kShowHandlerVector{0x0100, 0x0F80};
    static constexpr std::uint16_t kRomSegment = 0xC000;

private:
    void charge(std::int64_t ps);
    void idleUntil(std::int64_t targetPs);
    void runEventsUntil(std::int64_t& targetPs);
    void waitStretch(std::int64_t untilPs);
    std::int64_t tickTimePs(std::uint64_t tick) const;
    // When refresh number `refresh` (from 0) finishes scanning out.
    std::int64_t refreshEndPs(std::uint64_t refresh) const;
    std::int64_t nextRetraceStartPs() const;
    void deliverTick();
    void port(unsigned accesses);
    void speakerChanged();
    bool fontPlaneMapped() const;
    void loadTextMode();
    void noteOp() { ++opCounter_; }
    void wroteDisplay() { displayWrites_ = ++videoWrites_; }
    void wroteDac() { dacWrites_ = ++videoWrites_; }
    void wroteRows(std::size_t first, std::size_t end);

    MachineObserver* observer_ = nullptr;

    // Clock and events.
    std::int64_t now_ = 0;
    std::uint64_t refreshesDone_ = 0;  // refreshes whose display end has passed
    std::uint64_t ticksDone_ = 0;      // BIOS ticks that have fallen due
    // The next two events, kept rather than worked out again at every charge.
    std::int64_t nextTickPs_ = 0;
    std::int64_t nextRefreshPs_ = 0;
    bool tickPending_ = false;
    bool inInterrupt_ = false;
    bool idling_ = false;  // inside a wait, not work: ticks do not stretch it
    bool interruptsEnabled_ = true;
    std::uint64_t opCounter_ = 0;
    std::uint64_t lastTickReadOp_ = ~0ULL;
    std::uint32_t lastTickReadValue_ = 0;

    // Video.
    DisplayMode mode_ = DisplayMode::text;
    std::uint8_t modeNumber_ = 3;
    std::array<std::uint8_t, 64000> framebuffer_{};
    std::array<std::uint8_t, 768> dac_{};
    std::uint8_t dacWriteIndex_ = 0;
    std::uint8_t dacReadIndex_ = 0;
    std::array<std::uint8_t, 8> sequencer_{};
    std::array<std::uint8_t, 16> graphics_{};
    std::array<std::uint8_t, kTextScreenBytes> textMemory_{};
    std::array<std::uint8_t, kFontPlaneBytes> fontPlane_{};
    std::uint8_t cursorRow_ = 0;
    std::uint8_t cursorColumn_ = 0;
    std::uint64_t videoWrites_ = 0;
    std::array<std::uint64_t, 200> rowWrites_{};
    std::uint64_t dacWrites_ = 0;
    std::uint64_t displayWrites_ = 0;

    // Timer, speaker, keyboard, DOS.
    std::uint32_t biosTicks_ = 0;
    bool midnightFlag_ = false;
    FarPointer vector1C_ = kBiosTimerVector;
    TickHandler handler_{};
    std::uint8_t port61_ = 0x30;
    std::uint16_t pitDivisor_ = 0;
    std::array<std::uint16_t, 16> keyBuffer_{};
    unsigned keyHead_ = 0;
    unsigned keyTail_ = 0;
    std::uint64_t keyQueries_ = 0;
    struct ScheduledKey {
        std::int64_t timePs;
        std::uint16_t keystroke;
    };
    std::array<ScheduledKey, 64> scheduled_{};
    std::size_t scheduledCount_ = 0;
    bool exited_ = false;
    std::uint8_t exitCode_ = 0;
};

// The adapter's fixed tables, for the mode sets and for tests.
std::span<const std::uint8_t, 768> defaultGraphicsPalette();
std::span<const std::uint8_t, 768> defaultTextPalette();
// Attribute colours 0-15 of the text mode, as DAC entries.
std::span<const std::uint8_t, 16> textAttributeToDac();
std::span<const std::uint8_t> romFont(unsigned height);  // 8, 14 or 16: 256 glyphs

}  // namespace marquee
