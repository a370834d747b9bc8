// showFrame's own work: the built-in show's frames on a PC whose waits return at once, with
// every heap allocation inside the frame loop counted.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/emulated_pc.h"
#include "scroll/font.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace {

// Counts calls to the replaced operator new below. The standard array form forwards to it, so
// containers' storage counts too, while direct malloc calls do not.
std::atomic<std::uint64_t> allocations{0};

}  // namespace

// The replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough because just the total is read and no other data depends on it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form instead, so both must hand memory from malloc back to free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace marquee {
namespace {

// A PC with the adapter's framebuffer, DAC and ROM fonts, on which nothing takes time.
class NoWaitPlatform : public Platform {
public:
    NoWaitPlatform() {
        // Each font holds 256 glyphs of one byte a row: 256 * 8 = 2048, 256 * 14 = 3584, 256 * 16
        // = 4096. They lie end to end, so the offsets below and the array size 0x2600 must change
        // together.
        std::memcpy(rom_.data() + kRom8x8, romFont(8).data(), 2048);
        std::memcpy(rom_.data() + kRom8x14, romFont(14).data(), 3584);
        std::memcpy(rom_.data() + kRom8x16, romFont(16).data(), 4096);
    }
    void setVideoMode(std::uint8_t) override {}
    void setDacEntries(std::uint8_t first, unsigned count, const std::uint8_t* rgb) override {
        for (unsigned i = 0; i < count; ++i) {
            // The index wraps at 256: first 250 with count 10 fills entries 250 to 255, then 0 to
            // 3.
            std::memcpy(&dac_[((first + i) & 255u) * 3], rgb + i * 3, 3);
        }
    }
    void readDacEntries(std::uint8_t first, unsigned count, std::uint8_t* rgb) override {
        for (unsigned i = 0; i < count; ++i) {
            std::memcpy(rgb + i * 3, &dac_[((first + i) & 255u) * 3], 3);
        }
    }
    void waitRetrace() override {}
    void screenOff() override {}
    void screenOn() override {}
    void writeRegisterList(RegisterList) override {}
    void readFontPlane(RegisterList, RegisterList, std::uint8_t*) override {}
    void writeFontPlane(RegisterList, RegisterList, const std::uint8_t*) override {}
    FarPointer romFontPointer(std::uint8_t selector) override {
        switch (selector) {
            case 2: return {kRom8x14, kRomSegment};
            case 3: return {kRom8x8, kRomSegment};
            default: return {kRom8x16, kRomSegment};
        }
    }
    // Each read moves the clock on by one tick, so code that polls until the count changes gets
    // out on its next read.
    std::uint32_t readTicks() override { return ticks_++; }
    FarPointer hookTimerTick(TickHandler) override { return {}; }
    void restoreTimerTick(FarPointer) override {}
    void speakerOn() override {}
    void speakerOff() override {}
    void setTone(std::uint16_t) override {}
    bool keyWaiting() override { return false; }
    void readKey() override {}
    void exitProgram(std::uint8_t) override {}
    void disableInterrupts() override {}
    void enableInterrupts() override {}
    void writeVideoMemory(std::uint16_t offset, const std::uint8_t* source,
                          std::size_t count) override {
        // Bytes beyond the 64000 are dropped: 100 bytes at offset 63990 copy 10. The inner min
        // keeps the unsigned subtraction from wrapping round to a huge count.
        std::memcpy(framebuffer_.data() + offset, source,
                    std::min(count, framebuffer_.size() - std::min<std::size_t>(offset, 64000)));
    }
    std::span<const std::uint8_t> romBytes(FarPointer at) override {
        // An address outside the font image yields an empty span. Otherwise the span runs to the
        // end of the image, not of one font: offset 0x0800 gives 7680 bytes.
        if (at.segment != kRomSegment || at.offset >= rom_.size()) {
            return {};
        }
        return {rom_.data() + at.offset, rom_.size() - at.offset};
    }
    void cpuWork(CpuWork, std::uint32_t) override {}

private:
    static constexpr std::uint16_t kRomSegment = 0xC000;
    static constexpr std::uint16_t kRom8x8 = 0x0000;
    static constexpr std::uint16_t kRom8x14 = 0x0800;
    static constexpr std::uint16_t kRom8x16 = 0x1600;
    std::array<std::uint8_t, 0x2600> rom_{};
    std::array<std::uint8_t, 768> dac_{};
    std::array<std::uint8_t, 64000> framebuffer_{};
    std::uint32_t ticks_ = 0;
};

void BM_ShowFrame(benchmark::State& state) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    NoWaitPlatform pc;
    Show show{*image, pc};
    loadPicturePalette(show);
    setupFont(show);
    // Taken after the palette and font are set up, so that their allocations are not charged to
    // the frames.
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        showFrame(show);
    }
    // Read before the counters are filled in, since adding to that map allocates as well.
    const std::uint64_t during = allocations.load() - before;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(during);
    // Non-zero: the counting operator new is the one in use.
    state.counters["setup_allocations"] = static_cast<double>(before);
    // One allocation in the whole run is enough to report the benchmark as an error.
    if (during != 0) {
        state.SkipWithError("the frame loop allocated");
    }
}
BENCHMARK(BM_ShowFrame)->MinTime(2.0);

}  // namespace
}  // namespace marquee
