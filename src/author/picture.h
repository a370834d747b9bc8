// Pictures for the show: 320x200 pixels of 256 colours with a 6-bit palette, read from PNG,
// GIF, BMP, PCX or ILBM/PBM files held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marquee {

// A colour-cycling range carried by an ILBM (CRNG or CCRT chunk), already in show terms.
struct PictureCycle {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::int8_t delay = 1;  // frames between two rotations, at 35 frames a second
    bool down = false;      // rotate toward lower entries
};

struct Picture {
    std::array<std::uint8_t, 768> palette{};  // 6-bit components
    std::vector<std::uint8_t> pixels;         // 320 x 200, row-major
    std::vector<PictureCycle> cycles;
};

struct PictureOptions {
    bool dither = false;  // when a truecolour picture is quantised
};

// Any of the supported formats, told apart by their signatures. On failure returns nothing and
// `error` says what is wrong.
std::optional<Picture> readPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options,
                                   std::string& error);

// The single readers, each of which also stands on its own for testing and fuzzing. They decode
// any size; readPicture then insists on 320x200.
struct DecodedImage {
    unsigned width = 0;
    unsigned height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> pixels;          // indices (indexed) or RGBA
    std::array<std::uint8_t, 768> palette8{};  // 8-bit components, for indexed images
    std::vector<PictureCycle> cycles;
};

inline constexpr unsigned kPictureWidth = 320;
inline constexpr unsigned kPictureHeight = 200;

// Images larger than this are refused before any pixel memory is taken.
inline constexpr unsigned kMaxDecodedPixels = 4096u * 4096u;

std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<DecodedImage> decodeGif(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<DecodedImage> decodeBmp(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<DecodedImage> decodePcx(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<DecodedImage> decodeIlbm(std::span<const std::uint8_t> bytes, std::string& error);


}  // namespace marquee
