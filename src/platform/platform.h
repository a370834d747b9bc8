// What the show needs of the PC: the display adapter and video BIOS, the timer tick, the
// speaker, the keyboard and DOS. The show's logic calls these operations and nothing else;
// the emulated PC implements them, and tests may record them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace marquee {

// A real-mode address, as the show stores it: offset word, then segment word.
struct FarPointer {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// The routine a timer-tick vector points at. The show has exactly one, `onTimerTick`.
struct TickHandler {
    void (*entry)(void* context) = nullptr;
    void* context = nullptr;
};

// Five (index, value) pairs: two for the Sequencer, then three for the Graphics Controller.
using RegisterList = std::span<const std::uint8_t, 10>;

inline constexpr std::size_t kFontPlaneBytes = 8192;

// Work the CPU does in plain memory, charged to the virtual clock by kind and count.
enum class CpuWork : std::uint8_t {
    memoryBytes,  // a block move or fill, per byte
    pixelTests,   // a per-pixel decision loop, per pixel
    loopSteps,    // a small loop step: a table lookup, a compare, a counter
};

class Platform {
public:
    virtual ~Platform() = default;

    // --- Display adapter and video BIOS ---

    // INT 10h AH=00h. 13h: 320x200x256, framebuffer 0, default palette. 03h: 80x25 text,
    // cleared, default palette and character generator.
    virtual void setVideoMode(std::uint8_t mode) = 0;
    // DAC write index to 3C8h, then 3 * count components to 3C9h. Entries wrap past 255.
    virtual void setDacEntries(std::uint8_t first, unsigned count, const std::uint8_t* rgb) = 0;
    // DAC read index to 3C7h, then 3 * count reads of 3C9h.
    virtual void readDacEntries(std::uint8_t first, unsigned count, std::uint8_t* rgb) = 0;
    // Polls 3DAh bit 3: returns at once during a vertical retrace, else when the next begins.
    virtual void waitRetrace() = 0;
    // Sequencer clocking mode bit 5 set / cleared: the display blanks / shows memory again.
    virtual void screenOff() = 0;
    virtual void screenOn() = 0;
    virtual void writeRegisterList(RegisterList list) = 0;
    // Copies the text mode's character generator (plane 2) out of / into video memory, with
    // `open` in force during the copy and `close` written after it.
    virtual void readFontPlane(RegisterList open, RegisterList close, std::uint8_t* dest) = 0;
    virtual void writeFontPlane(RegisterList open, RegisterList close,
                                const std::uint8_t* source) = 0;
    // INT 10h AX=1130h: where the ROM font named by the selector (2, 3 or 6) lies.
    virtual FarPointer romFontPointer(std::uint8_t selector) = 0;

    // --- Timer, speaker, keyboard and DOS ---

    // The BIOS tick count at 0040:006Ch, read with interrupts disabled around the two words.
    virtual std::uint32_t readTicks() = 0;
    // INT 21h 35h/25h for vector 1Ch: returns the vector in place, installs the handler.
    virtual FarPointer hookTimerTick(TickHandler handler) = 0;
    // INT 21h 25h for vector 1Ch with the vector saved before.
    virtual void restoreTimerTick(FarPointer saved) = 0;
    // Port 61h bits 0 and 1 set / cleared, other bits kept.
    virtual void speakerOn() = 0;
    virtual void speakerOff() = 0;
    // PIT channel 2, mode 3, divisor 1193180 / hz (hz at least 19).
    virtual void setTone(std::uint16_t hz) = 0;
    // INT 16h AH=01h: whether a keystroke waits; it stays in the buffer.
    virtual bool keyWaiting() = 0;
    // INT 16h AH=00h: removes one keystroke.
    virtual void readKey() = 0;
    // INT 21h AH=4Ch.
    virtual void exitProgram(std::uint8_t code) = 0;

    // --- The CPU itself: interrupt flag, memory outside the show image, its own work ---

    // CLI / STI. A tick that falls due in between is held back and taken at the STI.
    virtual void disableInterrupts() = 0;
    virtual void enableInterrupts() = 0;
    // Stores bytes into the mode 13h framebuffer at A000:offset (offset + count <= 64000).
    virtual void writeVideoMemory(std::uint16_t offset, const std::uint8_t* source,
                                  std::size_t count) = 0;
    // The bytes of adapter ROM from a far pointer to the ROM's end; empty outside the ROM.
    virtual std::span<const std::uint8_t> romBytes(FarPointer at) = 0;
    // Charges the virtual clock for work done in ordinary memory.
    virtual void cpuWork(CpuWork kind, std::uint32_t count) = 0;
};

}  // namespace marquee
