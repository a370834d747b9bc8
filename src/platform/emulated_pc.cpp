#include "platform/emulated_pc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/cost_model.h"

namespace marquee {

extern const std::uint8_t romFont8x8[];
extern const std::uint8_t romFont8x14[];
extern const std::uint8_t romFont8x16[];

namespace {

using namespace cost;

// The video BIOS ROM at C000:0000, 32 KB. Its font tables lie one after the other; the 8x8
// table holds all 256 characters, so a program that reads font 3 past character 127 finds the
// upper half there, as on the common BIOSes.
constexpr std::uint16_t kRom8x8 = 0x2000;
constexpr std::uint16_t kRom8x14 = 0x2800;
constexpr std::uint16_t kRom8x16 = 0x3600;
constexpr std::size_t kRomBytes = 0x8000;
constexpr std::uint32_t kRomLinear = 0xC0000;

const std::array<std::uint8_t, kRomBytes>& videoRom() {
    static const std::array<std::uint8_t, kRomBytes> rom = [] {
        std::array<std::uint8_t, kRomBytes> r{};
        r[0] = 0x55;
        r[1] = 0xAA;
        r[2] = kRomBytes / 512;
        std::memcpy(r.data() + kRom8x8, romFont8x8, 2048);
        std::memcpy(r.data() + kRom8x14, romFont8x14, 3584);
        std::memcpy(r.data() + kRom8x16, romFont8x16, 4096);
        return r;
    }();
    return rom;
}

// Default DAC of mode 13h: the 16 CGA colours, 16 greys, nine 24-hue wheels (three
// saturations at each of three intensities), then 8 black entries.
const std::array<std::uint8_t, 768>& graphicsPalette() {
    static const std::array<std::uint8_t, 768> palette = [] {
        std::array<std::uint8_t, 768> p{};
        constexpr std::uint8_t cga[16][3] = {
            {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
            {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
            {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
            {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
        constexpr std::uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                            0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
        // Five levels from least to most of a component, per wheel.
        constexpr std::uint8_t levels[9][5] = {
            {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
            {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
            {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
            {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
            {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
        // The hue walk: blue, to magenta, red, yellow, green, cyan, back to blue.
        constexpr std::uint8_t walk[24][3] = {
            {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
            {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
            {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) {
                p[static_cast<std::size_t>(i * 3 + c)] = cga[i][c];
                p[static_cast<std::size_t>((16 + i) * 3 + c)] = greys[i];
            }
        }
        for (int w = 0; w < 9; ++w) {
            for (int h = 0; h < 24; ++h) {
                for (int c = 0; c < 3; ++c) {
                    p[static_cast<std::size_t>((32 + w * 24 + h) * 3 + c)] = levels[w][walk[h][c]];
                }
            }
        }
        return p;
    }();
    return palette;
}

// Default DAC of the text modes: the EGA's 64 colours (bits 0-2 blue, green, red at 2/3,
// bits 3-5 the same at 1/3), the rest black.
const std::array<std::uint8_t, 768>& textPalette() {
    static const std::array<std::uint8_t, 768> palette = [] {
        std::array<std::uint8_t, 768> p{};
        for (unsigned i = 0; i < 64; ++i) {
            auto level = [i](unsigned hi, unsigned lo) {
                return static_cast<std::uint8_t>(((i >> hi) & 1) * 0x2A + ((i >> lo) & 1) * 0x15);
            };
            p[i * 3 + 0] = level(2, 5);
            p[i * 3 + 1] = level(1, 4);
            p[i * 3 + 2] = level(0, 3);
        }
        return p;
    }();
    return palette;
}

// The attribute controller's palette registers in mode 3: colour 6 is brown (DAC 20) and the
// bright colours are DAC 56-63.
constexpr std::array<std::uint8_t, 16> kAttributeToDac = {0,  1,  2,  3,  4,  5,  20, 7,
                                                          56, 57, 58, 59, 60, 61, 62, 63};

// Wide products: a picosecond count times a clock rate does not fit 64 bits.
__extension__ typedef __int128 Wide;

std::int64_t ceilDiv(Wide a, Wide b) { return static_cast<std::int64_t>((a + b - 1) / b); }

std::int64_t dotToPs(std::int64_t dot) {
    return ceilDiv(static_cast<Wide>(dot) * kPsPerSecond, kDotClockHz);
}

std::int64_t psToDot(std::int64_t ps) {
    return static_cast<std::int64_t>(static_cast<Wide>(ps) * kDotClockHz / kPsPerSecond);
}

void putText(std::array<std::uint8_t, kTextScreenBytes>& screen, int row, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && i < 80; ++i) {
        screen[static_cast<std::size_t>(row) * 160 + i * 2] = static_cast<std::uint8_t>(text[i]);
    }
}

}  // namespace

std::span<const std::uint8_t, 768> defaultGraphicsPalette() { return graphicsPalette(); }
std::span<const std::uint8_t, 768> defaultTextPalette() { return textPalette(); }
std::span<const std::uint8_t, 16> textAttributeToDac() { return kAttributeToDac; }

std::span<const std::uint8_t> romFont(unsigned height) {
    const auto& rom = videoRom();
    switch (height) {
        case 8: return {rom.data() + kRom8x8, 2048};
        case 14: return {rom.data() + kRom8x14, 3584};
        default: return {rom.data() + kRom8x16, 4096};
    }
}

MachineSettings defaultMachineSettings() {
    MachineSettings s;
    for (std::size_t i = 0; i < kTextScreenBytes; i += 2) {
        s.textScreen[i] = ' ';
        s.textScreen[i + 1] = 0x07;
    }
    constexpr std::string_view lines[] = {
        "",
        "C:\\>cd \\intro",
        "",
        "C:\\INTRO>dir /w",
        "",
        " Volume in drive C is SHOWS",
        " Directory of C:\\INTRO",
        "",
        "[.]             [..]            MARQUEE.EXE     ORDER.TXT       README.TXT",
        "        3 file(s)        171,402 bytes",
        "                      21,495,808 bytes free",
        "",
        "C:\\INTRO>marquee",
    };
    int row = 0;
    for (auto line : lines) {
        putText(s.textScreen, row++, line);
    }
    s.cursorRow = static_cast<std::uint8_t>(row);
    s.cursorColumn = 0;
    return s;
}

EmulatedPc::EmulatedPc(const MachineSettings& settings) {
    biosTicks_ = settings.startTicks % kTicksPerDay;
    loadTextMode();
    textMemory_ = settings.textScreen;
    cursorRow_ = std::min<std::uint8_t>(settings.cursorRow, 24);
    cursorColumn_ = std::min<std::uint8_t>(settings.cursorColumn, 79);
    wroteDisplay();
    nextTickPs_ = tickTimePs(1);
    nextRefreshPs_ = refreshEndPs(0);
}

void EmulatedPc::loadProgram() { idleUntil(now_ + kProgramLoadPs); }

void EmulatedPc::loadTextMode() {
    mode_ = DisplayMode::text;
    modeNumber_ = 3;
    dac_ = textPalette();
    fontPlane_.fill(0);
    const auto font = romFont(16);
    for (std::size_t c = 0; c < 256; ++c) {
        std::memcpy(fontPlane_.data() + c * 32, font.data() + c * 16, 16);
    }
    for (std::size_t i = 0; i < kTextScreenBytes; i += 2) {
        textMemory_[i] = ' ';
        textMemory_[i + 1] = 0x07;
    }
    cursorRow_ = 0;
    cursorColumn_ = 0;
    // Text addressing: planes 0 and 1 odd/even at B800h (the values `fontPlaneClose` restores).
    sequencer_ = {0x03, 0x00, 0x03, 0x00, 0x02, 0, 0, 0};
    graphics_ = {};
    graphics_[5] = 0x10;
    graphics_[6] = 0x0E;
    graphics_[8] = 0xFF;
    wroteDisplay();
    wroteDac();
}

void EmulatedPc::wroteRows(std::size_t first, std::size_t end) {
    const std::uint64_t serial = ++videoWrites_;
    for (std::size_t r = first; r < end && r < rowWrites_.size(); ++r) {
        rowWrites_[r] = serial;
    }
}

// --- The clock ---

std::int64_t EmulatedPc::refreshEndPs(std::uint64_t refresh) const {
    return dotToPs(static_cast<std::int64_t>(refresh) * kDotsPerRefresh +
                   kDisplayEndLine * kDotsPerLine);
}

std::int64_t EmulatedPc::tickTimePs(std::uint64_t tick) const {
    return ceilDiv(static_cast<Wide>(tick) * kPitTicksPerBiosTick * kPsPerSecond, kPitClockHz);
}

bool EmulatedPc::inRetrace() const {
    const std::int64_t dot = psToDot(now_) % kDotsPerRefresh;
    return dot >= kRetraceStartLine * kDotsPerLine &&
           dot < (kRetraceStartLine + kRetraceLines) * kDotsPerLine;
}

std::int64_t EmulatedPc::nextRetraceStartPs() const {
    const std::int64_t dot = psToDot(now_);
    const std::int64_t refresh = dot / kDotsPerRefresh;
    const std::int64_t retraceDot = kRetraceStartLine * kDotsPerLine;
    std::int64_t target = refresh * kDotsPerRefresh + retraceDot;
    if (dot >= target) {
        target += kDotsPerRefresh;
    }
    return dotToPs(target);
}

double EmulatedPc::nowSeconds() const {
    return static_cast<double>(now_) / static_cast<double>(kPsPerSecond);
}

void EmulatedPc::port(unsigned accesses) {
    charge(kPortAccessPs * static_cast<std::int64_t>(accesses));
}

void EmulatedPc::charge(std::int64_t ps) {
    std::int64_t target = now_ + ps;
    runEventsUntil(target);
}

void EmulatedPc::idleUntil(std::int64_t targetPs) {
    if (targetPs <= now_) {
        return;
    }
    const bool outer = idling_;
    idling_ = true;
    runEventsUntil(targetPs);
    idling_ = outer;
}

// A wait is told to the observer one stretch at a time, up to each event inside it, so a
// frontend that follows the wall clock sees refreshes and ticks when they fall, not all at
// the wait's end.
void EmulatedPc::waitStretch(std::int64_t untilPs) {
    if (idling_ && observer_ && untilPs > now_) {
        observer_->onWait(*this, untilPs);
    }
}

void EmulatedPc::runEventsUntil(std::int64_t& targetPs) {
    for (;;) {
        const std::int64_t tickAt = nextTickPs_;
        const std::int64_t refreshAt = nextRefreshPs_;
        std::int64_t keyAt = INT64_MAX;
        for (std::size_t i = 0; i < scheduledCount_; ++i) {
            keyAt = std::min(keyAt, scheduled_[i].timePs);
        }
        const std::int64_t next = std::min({tickAt, refreshAt, keyAt});
        if (next > targetPs) {
            break;
        }
        waitStretch(next);
        now_ = std::max(now_, next);
        if (next == refreshAt) {
            ++refreshesDone_;
            nextRefreshPs_ = refreshEndPs(refreshesDone_);
            if (observer_) {
                observer_->onRefresh(*this, refreshesDone_);
            }
        } else if (next == keyAt) {
            for (std::size_t i = 0; i < scheduledCount_; ++i) {
                if (scheduled_[i].timePs == keyAt) {
                    typeKey(scheduled_[i].keystroke);
                    scheduled_[i] = scheduled_[--scheduledCount_];
                    break;
                }
            }
        } else {
            ++ticksDone_;
            nextTickPs_ = tickTimePs(ticksDone_ + 1);
            if (interruptsEnabled_ && !inInterrupt_) {
                const std::int64_t before = now_;
                deliverTick();
                // Interrupted work resumes after the handler, so it ends later by as much. A
                // wait ends at its moment all the same: the handler ran in its idle time.
                if (!idling_) {
                    targetPs += now_ - before;
                }
            } else {
                tickPending_ = true;
            }
        }
    }
    waitStretch(targetPs);
    now_ = std::max(now_, targetPs);
}

void EmulatedPc::deliverTick() {
    tickPending_ = false;
    inInterrupt_ = true;
    // The handler's own work is not waiting, even when the tick fell inside a wait.
    const bool wasIdling = idling_;
    idling_ = false;
    // INT 08h: the BIOS counts the tick, wrapping at midnight, then calls INT 1Ch.
    if (++biosTicks_ >= kTicksPerDay) {
        biosTicks_ = 0;
        midnightFlag_ = true;
    }
    charge(kTickHandlerEntryPs);
    if (vector1C_ == kShowHandlerVector && handler_.entry) {
        handler_.entry(handler_.context);
    }
    idling_ = wasIdling;
    inInterrupt_ = false;
}

// --- Display adapter ---

void EmulatedPc::setVideoMode(std::uint8_t mode) {
    noteOp();
    if ((mode & 0x7F) == 0x13) {
        mode_ = DisplayMode::graphics;
        modeNumber_ = 0x13;
        framebuffer_.fill(0);
        dac_ = graphicsPalette();
        sequencer_ = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
        graphics_ = {};
        graphics_[5] = 0x40;
        graphics_[6] = 0x05;
        graphics_[8] = 0xFF;
        wroteDisplay();
        wroteDac();
        wroteRows(0, rowWrites_.size());
    } else {
        // Every other mode number gives the 80x25 text screen; the show asks only for 03h.
        loadTextMode();
    }
    charge(kModeSetPs);
}

void EmulatedPc::setDacEntries(std::uint8_t first, unsigned count, const std::uint8_t* rgb) {
    noteOp();
    dacWriteIndex_ = first;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = dacWriteIndex_;
        for (unsigned c = 0; c < 3; ++c) {
            dac_[entry * 3 + c] = rgb[i * 3 + c] & 0x3F;
        }
        ++dacWriteIndex_;
    }
    if (count > 0) {
        wroteDac();
    }
    port(1 + 3 * count);
}

void EmulatedPc::readDacEntries(std::uint8_t first, unsigned count, std::uint8_t* rgb) {
    noteOp();
    dacReadIndex_ = first;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = dacReadIndex_;
        for (unsigned c = 0; c < 3; ++c) {
            rgb[i * 3 + c] = dac_[entry * 3 + c];
        }
        ++dacReadIndex_;
    }
    port(1 + 3 * count);
}

void EmulatedPc::waitRetrace() {
    noteOp();
    port(1);
    if (inRetrace()) {
        return;
    }
    idleUntil(nextRetraceStartPs());
    port(1);
}

void EmulatedPc::screenOff() {
    noteOp();
    sequencer_[1] |= 0x20;
    wroteDisplay();
    port(3);
}

void EmulatedPc::screenOn() {
    noteOp();
    sequencer_[1] &= static_cast<std::uint8_t>(~0x20);
    wroteDisplay();
    port(3);
}

void EmulatedPc::writeRegisterList(RegisterList list) {
    noteOp();
    for (std::size_t pair = 0; pair < 5; ++pair) {
        const std::uint8_t index = list[pair * 2];
        const std::uint8_t value = list[pair * 2 + 1];
        if (pair < 2) {
            sequencer_[index & 7] = value;
        } else {
            graphics_[index & 15] = value;
        }
    }
    wroteDisplay();
    port(10);
}

// Plane 2 answers at A000h only with sequential addressing (memory mode bit 2, no odd/even in
// the Graphics Controller) and the 64 KB window at A000h; reads need read map 2, writes map
// mask bit 2.
bool EmulatedPc::fontPlaneMapped() const {
    return (sequencer_[4] & 0x04) != 0 && (graphics_[5] & 0x10) == 0 &&
           (graphics_[6] & 0x0C) == 0x04;
}

void EmulatedPc::readFontPlane(RegisterList open, RegisterList close, std::uint8_t* dest) {
    writeRegisterList(open);
    noteOp();
    if (fontPlaneMapped() && (graphics_[4] & 3) == 2) {
        std::memcpy(dest, fontPlane_.data(), kFontPlaneBytes);
    } else {
        // Nothing answers there: the bus reads as all ones.
        std::memset(dest, 0xFF, kFontPlaneBytes);
    }
    charge(kVideoReadPsPerByte * static_cast<std::int64_t>(kFontPlaneBytes));
    writeRegisterList(close);
}

void EmulatedPc::writeFontPlane(RegisterList open, RegisterList close, const std::uint8_t* source) {
    writeRegisterList(open);
    noteOp();
    if (fontPlaneMapped() && (sequencer_[2] & 0x04) != 0) {
        std::memcpy(fontPlane_.data(), source, kFontPlaneBytes);
        wroteDisplay();
    }
    charge(kVideoWritePsPerByte * static_cast<std::int64_t>(kFontPlaneBytes));
    writeRegisterList(close);
}

FarPointer EmulatedPc::romFontPointer(std::uint8_t selector) {
    noteOp();
    charge(kBiosCallPs);
    switch (selector) {
        case 2: return {kRom8x14, kRomSegment};
        case 3: return {kRom8x8, kRomSegment};
        case 4: return {static_cast<std::uint16_t>(kRom8x8 + 1024), kRomSegment};
        // The 8x16 table stands in for every other selector, the vector-based ones included.
        default: return {kRom8x16, kRomSegment};
    }
}

// --- Timer, speaker, keyboard, DOS ---

std::uint32_t EmulatedPc::readTicks() {
    // A program that reads the count again with nothing done in between is spinning on it;
    // only the tick can change it, so the clock moves straight to the next tick. The spin
    // costs the host nothing and ends as it would have.
    if (opCounter_ == lastTickReadOp_ && lastTickReadValue_ == biosTicks_ && interruptsEnabled_) {
        idleUntil(nextTickPs_);
    }
    const std::uint32_t value = biosTicks_;
    interruptsEnabled_ = false;
    charge(2 * kLoopStepPs);
    interruptsEnabled_ = true;
    if (tickPending_ && !inInterrupt_) {
        deliverTick();
    }
    lastTickReadValue_ = value;
    lastTickReadOp_ = opCounter_;
    return value;
}

FarPointer EmulatedPc::hookTimerTick(TickHandler handler) {
    noteOp();
    charge(2 * kBiosCallPs);
    const FarPointer old = vector1C_;
    handler_ = handler;
    vector1C_ = kShowHandlerVector;
    return old;
}

void EmulatedPc::restoreTimerTick(FarPointer saved) {
    noteOp();
    charge(kBiosCallPs);
    vector1C_ = saved;
}

void EmulatedPc::speakerChanged() {
    if (observer_) {
        observer_->onSpeaker(now_, speakerSounding(), pitDivisor_);
    }
}

void EmulatedPc::speakerOn() {
    noteOp();
    port(2);
    const bool was = speakerSounding();
    port61_ |= 0x03;
    if (!was) {
        speakerChanged();
    }
}

void EmulatedPc::speakerOff() {
    noteOp();
    port(2);
    const bool was = speakerSounding();
    port61_ &= static_cast<std::uint8_t>(~0x03);
    if (was) {
        speakerChanged();
    }
}

void EmulatedPc::setTone(std::uint16_t hz) {
    noteOp();
    // Departure: below 19 Hz the 16-bit quotient overflows (and 0 divides by zero), which
    // would stop the machine; the PIT's slowest count, 0 (65536), stands in.
    const std::uint32_t quotient = hz == 0 ? 0x10000 : kToneClockHz / hz;
    const auto divisor = static_cast<std::uint16_t>(quotient > 0xFFFF ? 0 : quotient);
    port(3);
    if (divisor != pitDivisor_) {
        pitDivisor_ = divisor;
        if (speakerSounding()) {
            speakerChanged();
        }
    }
}

unsigned EmulatedPc::keysInBuffer() const { return (keyTail_ + 16 - keyHead_) % 16; }

bool EmulatedPc::typeKey(std::uint16_t keystroke) {
    const unsigned next = (keyTail_ + 1) % 16;
    if (next == keyHead_) {
        return false;  // the BIOS beeps and drops it
    }
    keyBuffer_[keyTail_] = keystroke;
    keyTail_ = next;
    return true;
}

void EmulatedPc::scheduleKey(std::int64_t timePs, std::uint16_t keystroke) {
    if (scheduledCount_ < scheduled_.size()) {
        scheduled_[scheduledCount_++] = {std::max(timePs, now_), keystroke};
    }
}

bool EmulatedPc::keyWaiting() {
    noteOp();
    ++keyQueries_;
    if (observer_) {
        observer_->onKeyQuery(*this, keyQueries_);
    }
    charge(kBiosCallPs);
    return keyHead_ != keyTail_;
}

void EmulatedPc::readKey() {
    noteOp();
    charge(kBiosCallPs);
    // Departure: the BIOS would wait here for a key; the show asks only after keyWaiting.
    if (keyHead_ != keyTail_) {
        keyHead_ = (keyHead_ + 1) % 16;
    }
}

void EmulatedPc::exitProgram(std::uint8_t code) {
    noteOp();
    exited_ = true;
    exitCode_ = code;
}

// --- The CPU ---

void EmulatedPc::disableInterrupts() {
    noteOp();
    interruptsEnabled_ = false;
}

void EmulatedPc::enableInterrupts() {
    noteOp();
    interruptsEnabled_ = true;
    if (tickPending_ && !inInterrupt_) {
        deliverTick();
    }
}

void EmulatedPc::writeVideoMemory(std::uint16_t offset, const std::uint8_t* source,
                                  std::size_t count) {
    noteOp();
    // In the text modes nothing is mapped at A000h; the bytes are lost.
    if (mode_ == DisplayMode::graphics && offset < framebuffer_.size()) {
        const std::size_t n = std::min(count, framebuffer_.size() - offset);
        std::memcpy(framebuffer_.data() + offset, source, n);
        if (n > 0) {
            wroteRows(offset / 320, (offset + n + 319) / 320);
        }
    }
    charge(kVideoWritePsPerByte * static_cast<std::int64_t>(count));
}

std::span<const std::uint8_t> EmulatedPc::romBytes(FarPointer at) {
    const std::uint32_t linear = (static_cast<std::uint32_t>(at.segment) << 4) + at.offset;
    if (linear < kRomLinear || linear >= kRomLinear + kRomBytes) {
        return {};
    }
    const auto& rom = videoRom();
    return {rom.data() + (linear - kRomLinear), kRomBytes - (linear - kRomLinear)};
}

void EmulatedPc::cpuWork(CpuWork kind, std::uint32_t count) {
    noteOp();
    switch (kind) {
        case CpuWork::memoryBytes: charge(kMemoryPsPerByte * count); break;
        case CpuWork::pixelTests: charge(kPixelTestPs * count); break;
        case CpuWork::loopSteps: charge(kLoopStepPs * count); break;
    }
}

}  // namespace marquee
