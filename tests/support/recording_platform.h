// A Platform that logs every operation by name, with just enough behaviour for the show's
// logic to run on it: a DAC, a framebuffer, a font plane, a tick count that advances on each
// read, and a key that appears after a chosen number of queries.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace marquee::test {

// Tests set the public fields before a run and read them after it. Each logged call is noted
// before its effect, so the log keeps the order of calls even where a subclass adds its own
// behaviour around the base method.
class RecordingPlatform : public Platform {
public:
    // Arguments are written in decimal with no spaces, as in "setDacEntries(0,256)"; tests compare
    // these strings exactly.
    std::vector<std::string> log;
    std::array<std::uint8_t, 768> dac{};
    std::array<std::uint8_t, 64000> framebuffer{};
    std::array<std::uint8_t, kFontPlaneBytes> fontPlane{};
    std::array<std::uint8_t, 4096> rom{};
    std::uint32_t ticks = 0;
    // keyWaiting answers yes from this query on (counting from 1); 0: never.
    unsigned keyAtQuery = 1;
    unsigned keyQueries = 0;
    // keyWaiting does not use a key up, readKey does. With 1, the answer stays yes until one
    // readKey.
    unsigned keysLeft = 1;
    TickHandler handler{};
    // Off by default, so that transitions writing pixel by pixel do not flood the log.
    bool logWork = false;
    bool logTicks = true;

    void setVideoMode(std::uint8_t mode) override {
        log.push_back("setVideoMode(" + std::to_string(mode) + ")");
        // Only this mode clears the framebuffer; a switch to another leaves the pixels for a test
        // to look at.
        if (mode == 0x13) {
            framebuffer.fill(0);
        }
    }
    void setDacEntries(std::uint8_t first, unsigned count, const std::uint8_t* rgb) override {
        log.push_back("setDacEntries(" + std::to_string(first) + "," + std::to_string(count) + ")");
        for (unsigned i = 0; i < count; ++i) {
            // The entry number wraps at 256 while the source runs straight on: first 250 with
            // count 10 fills entries 250 to 255, then 0 to 3.
            std::memcpy(&dac[((first + i) & 255u) * 3], rgb + i * 3, 3);
        }
    }
    void readDacEntries(std::uint8_t first, unsigned count, std::uint8_t* rgb) override {
        log.push_back("readDacEntries(" + std::to_string(first) + "," + std::to_string(count) +
                      ")");
        for (unsigned i = 0; i < count; ++i) {
            std::memcpy(rgb + i * 3, &dac[((first + i) & 255u) * 3], 3);
        }
    }
    void waitRetrace() override { log.push_back("waitRetrace"); }
    void screenOff() override { log.push_back("screenOff"); }
    void screenOn() override { log.push_back("screenOn"); }
    void writeRegisterList(RegisterList) override { log.push_back("writeRegisterList"); }
    void readFontPlane(RegisterList, RegisterList, std::uint8_t* dest) override {
        log.push_back("readFontPlane");
        // The caller's buffer must hold kFontPlaneBytes; the register lists have no effect here.
        std::memcpy(dest, fontPlane.data(), fontPlane.size());
    }
    void writeFontPlane(RegisterList, RegisterList, const std::uint8_t* source) override {
        log.push_back("writeFontPlane");
        std::memcpy(fontPlane.data(), source, fontPlane.size());
    }
    FarPointer romFontPointer(std::uint8_t selector) override {
        log.push_back("romFontPointer(" + std::to_string(selector) + ")");
        // Selector 3 gives 0x300, inside the 4096 bytes that romBytes serves; from selector 16
        // (0x1000) on it gives an empty span.
        return {static_cast<std::uint16_t>(selector * 0x100), 0xC000};
    }
    std::uint32_t readTicks() override {
        if (logTicks) {
            log.push_back("readTicks");
        }
        // Time passes only by being read: a loop waiting for the tick to change ends at its next
        // read.
        return ticks++;
    }
    FarPointer hookTimerTick(TickHandler h) override {
        log.push_back("hookTimerTick");
        // Kept for a test to call; no method of this class runs it.
        handler = h;
        return {0xFF53, 0xF000};
    }
    void restoreTimerTick(FarPointer saved) override {
        log.push_back("restoreTimerTick(" + std::to_string(saved.segment) + ":" +
                      std::to_string(saved.offset) + ")");
        handler = {};
    }
    void speakerOn() override { log.push_back("speakerOn"); }
    void speakerOff() override { log.push_back("speakerOff"); }
    void setTone(std::uint16_t hz) override {
        log.push_back("setTone(" + std::to_string(hz) + ")");
    }
    bool keyWaiting() override {
        log.push_back("keyWaiting");
        ++keyQueries;
        // The count went up first, so keyAtQuery 3 means no, no, then yes from the third query
        // while a key is left.
        return keyAtQuery != 0 && keyQueries >= keyAtQuery && keysLeft > 0;
    }
    void readKey() override {
        log.push_back("readKey");
        if (keysLeft > 0) {
            --keysLeft;
        }
    }
    void exitProgram(std::uint8_t code) override {
        // Unlike a real exit this returns, so the caller's code runs on.
        log.push_back("exitProgram(" + std::to_string(code) + ")");
    }
    void disableInterrupts() override { log.push_back("cli"); }
    void enableInterrupts() override { log.push_back("sti"); }
    void writeVideoMemory(std::uint16_t offset, const std::uint8_t* source,
                          std::size_t count) override {
        if (logWork) {
            log.push_back("writeVideoMemory(" + std::to_string(offset) + "," +
                          std::to_string(count) + ")");
        }
        // Offset plus count must stay within the 64000 bytes.
        std::memcpy(framebuffer.data() + offset, source, count);
    }
    std::span<const std::uint8_t> romBytes(FarPointer at) override {
        if (at.segment != 0xC000 || at.offset >= rom.size()) {
            return {};
        }
        // The span runs to the end of the ROM: offset 0x300 leaves 4096 - 768 = 3328 bytes.
        return {rom.data() + at.offset, rom.size() - at.offset};
    }
    // Takes no time and leaves no entry, even with logWork set.
    void cpuWork(CpuWork, std::uint32_t) override {}

    // The log entries with the given prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            // Matches at the start of an entry only. A prefix that includes the closing bracket
            // picks one exact call, while "setDacEntries(4" would also take entry 41.
            if (e.rfind(prefix, 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }
};

}  // namespace marquee::test
