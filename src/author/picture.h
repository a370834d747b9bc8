// Pictures for the show: 320x200 pixels of 256 colours with a 6-bit palette, read from PNG,
// JPEG, GIF, BMP, PCX or ILBM/PBM files held in memory, of any size when they are to be fitted.
#pragma once

#include <array>
#include <bitset>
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

// How a picture of another size is brought to the screen's 320x200.
enum class PictureFit : std::uint8_t {
    none,   // it must be 320x200 already
    scale,  // stretched to 320x200, whatever its shape (a picture drawn for the screen)
    crop,   // the whole screen filled, keeping the picture's shape on the 4:3 monitor; what
            // overflows is cut off equally on both sides
    pad,    // all of the picture, keeping its shape, with black bars where it is narrower
};

// Palette entries a quantised picture leaves alone: their colours are given, and no picture
// pixel takes them (the script's text colours, cycling ranges).
struct KeptEntries {
    std::bitset<256> entries;
    std::array<std::uint8_t, 768> colours{};  // 6-bit; only the kept entries' count
};

struct PictureOptions {
    bool dither = false;  // when a truecolour picture is quantised
    PictureFit fit = PictureFit::none;
    KeptEntries keep;
};

// Any of the supported formats, told apart by their signatures. On failure returns nothing and
// `error` says what is wrong.
std::optional<Picture> readPicture(std::span<const std::uint8_t> bytes,
                                   const PictureOptions& options, std::string& error);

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
// JPEG through libjpeg-turbo, turned upright as its Exif orientation says.
std::optional<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes, std::string& error);

// The steps of readPicture, for the manifest builder, which quantises a truecolour picture
// only once it knows the entries to keep.
//
// The format told by its signature, decoded at its own size.
std::optional<DecodedImage> decodePicture(std::span<const std::uint8_t> bytes, std::string& error);
// Brought to 320x200 as `fit` says; false (with `error`) for a picture of another size and
// PictureFit::none. An indexed picture keeps its palette and indices (each screen pixel takes
// the nearest picture pixel, so cycling ranges stay true); a truecolour one is area averaged.
bool fitPicture(DecodedImage& image, PictureFit fit, std::string& error);
// A 320x200 picture in the show's terms: an indexed one as it is, a truecolour one quantised
// into the entries `options.keep` leaves free.
std::optional<Picture> toShowPicture(DecodedImage image, const PictureOptions& options,
                                     std::string& error);

}  // namespace marquee
