// A show carried inside a program: `marquee pack` appends the image to a copy of the player
// (this Linux executable or the Windows one), with a signature and a checksum, and the player
// looks for it at its own end when it starts.
//
//   [program] [screen record]? [image: 128474 bytes] ["MARQUEE-SHOW-v1\n"] [u32 size] [u32 FNV-1a]
//
// The optional screen record is the DOS screen the packed program starts from:
//   [4000 bytes of character/attribute pairs] [u8 cursor row] [u8 cursor column]
//   ["MARQUEE-SCRN-v1\n"] [u32 size] [u32 FNV-1a]
// All numbers little-endian. Programs packed without a screen end exactly as before.
//
// The Windows player also carries a mark in its own data, which pack sets in the copy it
// writes: a packed .exe that arrives cut short (its end, and with it the show, missing) is
// then known as damaged instead of playing the built-in show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/show_image.h"
#include "platform/emulated_pc.h"

namespace marquee {

struct PackedScreen {
    std::array<std::uint8_t, kTextScreenBytes> cells{};
    std::uint8_t cursorRow = 0;
    std::uint8_t cursorColumn = 0;
};

struct PackedShow {
    // Null when the program carries no show (or, with `error` set, a damaged one).
    std::unique_ptr<ShowImage> image;
    std::optional<PackedScreen> screen;
    // Where the packed bytes begin: the size of the program without them.
    std::uint64_t programBytes = 0;
    std::string error;
};

// The bytes to append to a program so that it carries `image` (and starts from `screen`).
std::vector<std::uint8_t> packTrailer(const ShowImage& image, const PackedScreen* screen = nullptr);

// The most a program's end holds of packed bytes: the show and the screen with their tails.
std::size_t packedTailBytes();

// Sets the mark in a copy of the player (`program`, its bytes); false when the copy holds no
// mark or more than one.
bool setPackedMark(std::span<std::uint8_t> program);
// Whether this program's own mark is set: it was packed, so it must carry a show.
bool packedMarkSet();

// Reads the packed show from `tail`, the last bytes of a program file of `fileBytes` bytes
// (all of them, or at least packedTailBytes()).
PackedShow readPackedTail(std::span<const std::uint8_t> tail, std::uint64_t fileBytes);

}  // namespace marquee
