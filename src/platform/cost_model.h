// The one place where the emulated PC's timing is decided: the display and timer clocks of the
// hardware, and what each kind of CPU work costs on a machine of the show's time (a 386/486
// with a 16-bit ISA VGA card).
//
// The show's own timing statements follow from these figures: a show frame does a few
// milliseconds of work between its two retrace waits (more than the 64 us retrace pulse,
// far less than a 14.3 ms refresh), so each wait meets a retrace of its own and a frame lasts
// two refreshes; two waits with nothing between them fall into the same retrace.
#pragma once

#include <cstdint>

namespace marquee::cost {

// Virtual time is counted in picoseconds: 2^63 ps is more than a hundred days.
inline constexpr std::int64_t kPsPerSecond = 1'000'000'000'000;
inline constexpr std::int64_t kPsPerMicrosecond = 1'000'000;

// VGA 25.175 MHz dot clock, 800 dots a line, 449 lines a refresh: 70.086 Hz. Mode 3 runs at
// 28.322 MHz with 900 dots a line, 70.087 Hz; the one refresh timing serves both modes.
inline constexpr std::int64_t kDotClockHz = 25'175'000;
inline constexpr std::int64_t kDotsPerLine = 800;
inline constexpr std::int64_t kLinesPerRefresh = 449;
inline constexpr std::int64_t kDotsPerRefresh = kDotsPerLine * kLinesPerRefresh;
// 400 lines shown (200 double-scanned), retrace 12 lines after the display ends, 2 lines long.
inline constexpr std::int64_t kDisplayEndLine = 400;
inline constexpr std::int64_t kRetraceStartLine = 412;
inline constexpr std::int64_t kRetraceLines = 2;

// The BIOS tick: PIT channel 0 at 1193182 Hz with divisor 65536; the count wraps at midnight.
inline constexpr std::int64_t kPitClockHz = 1'193'182;
inline constexpr std::int64_t kPitTicksPerBiosTick = 65536;
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;
// The divisor for a tone, as the show computes it.
inline constexpr std::uint32_t kToneClockHz = 1'193'180;

// CPU costs.
inline constexpr std::int64_t kPortAccessPs = 1 * kPsPerMicrosecond;  // an ISA I/O cycle
inline constexpr std::int64_t kVideoWritePsPerByte = 250'000;         // 4 MB/s to the card
inline constexpr std::int64_t kVideoReadPsPerByte = 300'000;
inline constexpr std::int64_t kMemoryPsPerByte = 50'000;  // 20 MB/s block moves
inline constexpr std::int64_t kPixelTestPs = 100'000;     // a compare-and-store
inline constexpr std::int64_t kLoopStepPs = 50'000;
inline constexpr std::int64_t kBiosCallPs = 20 * kPsPerMicrosecond;     // INT and its return
inline constexpr std::int64_t kModeSetPs = 15'000 * kPsPerMicrosecond;  // INT 10h mode set
// DOS reads the program from disk and starts it: the prompt stays on screen meanwhile.
inline constexpr std::int64_t kProgramLoadPs = 250'000 * kPsPerMicrosecond;
inline constexpr std::int64_t kTickHandlerEntryPs = 5 * kPsPerMicrosecond;  // IRQ0, INT 1Ch, IRET

}  // namespace marquee::cost
