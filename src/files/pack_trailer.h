// A show carried by a program: `marquee pack` appends the image, a signature, its size and a
// checksum to the executable, and the program finds them at its own end when it starts. Standard
// library only, so that every player (the Windows one among them) reads it with these functions.
//
//   image (128474 bytes) | "MARQUEE-SHOW-v1\n" | size, u32 LE | FNV-1a of the image, u32 LE
//
// Packed with a DOS screen to start from, a record of the same shape comes before the show's:
//   4000 bytes of character/attribute pairs, u8 cursor row, u8 cursor column |
//   "MARQUEE-SCRN-v1\n" | size, u32 LE | FNV-1a, u32 LE
// Packed with a title (the show's name, for the window), one more such record comes first:
//   the title, 1 to kPackedTitleMaxBytes bytes of UTF-8 | "MARQUEE-NAME-v1\n" | size | FNV-1a
// Programs packed without a screen or a title end exactly as before.
//
// Last of all comes a seal over everything before it, the players' code included, so that
// damage anywhere in a copy is found before the program runs any more of itself than that:
//   "MARQUEE-SEAL-v1\n" | bytes before the seal, u32 LE | their CRC-32 (zip's), u32 LE
// A player also carries a mark in its own data, which pack sets in the copy it writes, with
// the size of the whole packed file: a copy cut short (its seal gone with its end) is told
// from one added to or altered, and a packed program never plays any show but its own.
// Programs packed before the seal (and their older mark) are read by their show's checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/show_image.h"

namespace marquee {

inline constexpr std::size_t kPackTrailerBytes = kShowImageBytes + 16 + 8;

// How far before the end a damaged trailer's signature is still looked for: a copy cut short or
// a few bytes appended is refused rather than read as a program that carries no show.
inline constexpr std::size_t kPackSearchBytes = 8192;

// The DOS screen a packed program starts its show from.
// The 80 x 25 character/attribute pairs of the text screen.
inline constexpr std::size_t kPackedScreenCells = 80 * 25 * 2;
struct PackedScreen {
    std::array<std::uint8_t, kPackedScreenCells> cells{};
    std::uint8_t cursorRow = 0;
    std::uint8_t cursorColumn = 0;
};
inline constexpr std::size_t kPackedScreenRecordBytes = kPackedScreenCells + 2 + 16 + 8;
// A window title's longest; a longer one is cut at a character's start.
inline constexpr std::size_t kPackedTitleMaxBytes = 200;

// The bytes appended to a program to carry `image` (and the screen it starts from, and the
// title of its window when `title` is not empty).
std::vector<std::uint8_t> packTrailer(const ShowImage& image, const PackedScreen* screen = nullptr,
                                      const std::string& title = {});

struct PackedShow {
    std::unique_ptr<ShowImage> image;    // the carried show, when it checks out
    std::optional<PackedScreen> screen;  // the screen packed with it, if any
    std::string title;                   // the title packed with it, if any (no control bytes)
    std::string error;                   // why a carried show is refused; empty when none or good
    std::uint64_t codeBytes = 0;         // the program without what pack appended to it
};

inline constexpr std::size_t kPackSealBytes = 24;

// Sets the mark in a copy of a player (`program`, its bytes) and records in it `fileBytes`, the
// size the packed file will have; false when the copy holds no mark or more than one.
bool setPackedMark(std::span<std::uint8_t> program, std::uint32_t fileBytes);
// Whether this program's own mark is set: it was packed, so it must carry a show and a seal.
bool packedMarkSet();
// The size of the whole file this program was packed into, from its own mark (0 when unset).
std::uint32_t packedFileBytes();
// The size a set mark in `file` records; 0 when the file holds no set mark.
std::uint32_t packedMarkIn(std::span<const std::uint8_t> file);

// The seal to append to `sealed`, the packed program's bytes before it.
std::array<std::uint8_t, kPackSealBytes> packSeal(std::span<const std::uint8_t> sealed);
// CRC-32 as zip and PNG have it: standard library only, for the players.
std::uint32_t packCrc32(std::span<const std::uint8_t> bytes);

// Whole packed programs are read up to this (the players are a few megabytes); a mark that
// records more is damaged, and a larger file is judged by its size alone.
inline constexpr std::uint32_t kPackMostReadBytes = 64u << 20;

// What a sealed program's size and seal say of it, `difference` the bytes it lacks or has
// beyond what it was packed with.
enum class SealVerdict { whole, shorter, longer, changed, badMark, unreadable };
struct SealCheck {
    SealVerdict verdict = SealVerdict::whole;
    std::uint64_t difference = 0;
};
// The verdict on a program `fileBytes` long whose mark records `markedBytes`, from `file`, all of
// its bytes (or none, for a file larger than kPackMostReadBytes). Little code of its own runs
// before the verdict: a damaged copy runs as little of itself as it can.
SealCheck checkSeal(std::span<const std::uint8_t> file, std::uint64_t fileBytes,
                    std::uint32_t markedBytes);
// A verdict said as a printf format taking the difference (unsigned long long) and the plural
// ending ("" or "s"); empty for a whole program. And the same, formatted.
const char* sealVerdictFormat(SealVerdict verdict);
std::string sealVerdictText(const SealCheck& check);

// The show of a sealed program `fileBytes` long whose mark records `markedBytes`, from `file`,
// all of its bytes (or none, for a file larger than kPackMostReadBytes). Says why a copy is
// incomplete (shorter than packed) or damaged (longer, or altered) before anything is parsed.
PackedShow findSealedShow(std::span<const std::uint8_t> file, std::uint64_t fileBytes,
                          std::uint32_t markedBytes);
// The show of a program whose seal checkSeal found whole: `file` all of it, as packed.
PackedShow sealedShow(std::span<const std::uint8_t> file, std::uint32_t markedBytes);
// Either, from all of a program file's bytes.
PackedShow findPackedShowInFile(std::span<const std::uint8_t> file);

// Looks for a carried show in the last bytes of a program: `tail` ends where the file ends,
// and the file is `fileBytes` long. The last kPackTrailerBytes + kPackSearchBytes are enough.
PackedShow findPackedShow(std::span<const std::uint8_t> tail, std::uint64_t fileBytes);

// The same, reading a program file. A file that cannot be read carries nothing.
PackedShow readPackedShow(const std::filesystem::path& program);
// A player's own file, read with the system's calls alone (`self` its path) and checked
// against its mark and seal; no bytes and a whole verdict when it was not packed.
struct OwnFile {
    SealCheck check;
    std::vector<std::uint8_t> bytes;
};
OwnFile checkOwnFile(const char* self);
// A player's own show: checked whole against its mark and seal when packed; none otherwise.
PackedShow readOwnPackedShow(const char* self);

}  // namespace marquee
