// A show carried by a program: `marquee pack` appends the image, a signature, its size and a
// checksum to the executable, and the program finds them at its own end when it starts. Standard
// library only, so that every player (the Windows one among them) reads it with these functions.
//
//   image (128474 bytes) | "MARQUEE-SHOW-v1\n" | size, u32 LE | FNV-1a of the image, u32 LE
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "layout/show_image.h"

namespace marquee {

inline constexpr std::size_t kPackTrailerBytes = kShowImageBytes + 16 + 8;

// How far before the end a damaged trailer's signature is still looked for: a copy cut short or
// a few bytes appended is refused rather than read as a program that carries no show.
inline constexpr std::size_t kPackSearchBytes = 4096;

// The bytes appended to a program to carry `image`.
std::vector<std::uint8_t> packTrailer(const ShowImage& image);

struct PackedShow {
    std::unique_ptr<ShowImage> image;  // the carried show, when it checks out
    std::string error;                 // why a carried show is refused; empty when none or good
    std::uint64_t codeBytes = 0;       // the program without what pack appended to it
};

// Looks for a carried show in the last bytes of a program: `tail` ends where the file ends,
// and the file is `fileBytes` long. The last kPackTrailerBytes + kPackSearchBytes are enough.
PackedShow findPackedShow(std::span<const std::uint8_t> tail, std::uint64_t fileBytes);

// The same, reading the end of a program file. A file that cannot be read carries nothing.
PackedShow readPackedShow(const std::filesystem::path& program);

}  // namespace marquee
