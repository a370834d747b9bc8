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
// The Windows player also carries a mark in its own data, which pack sets in the copy it
// writes: a packed .exe that arrives cut short by more than the search below reaches (its
// show missing altogether) is still known as packed, and refused.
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

// Sets the mark in a copy of the Windows player (`program`, its bytes); false when the copy
// holds no mark or more than one.
bool setPackedMark(std::span<std::uint8_t> program);
// Whether this program's own mark is set: it was packed, so it must carry a show.
bool packedMarkSet();

// Looks for a carried show in the last bytes of a program: `tail` ends where the file ends,
// and the file is `fileBytes` long. The last kPackTrailerBytes + kPackSearchBytes are enough.
PackedShow findPackedShow(std::span<const std::uint8_t> tail, std::uint64_t fileBytes);

// The same, reading the end of a program file. A file that cannot be read carries nothing.
PackedShow readPackedShow(const std::filesystem::path& program);

}  // namespace marquee
