// JPEG, as cameras, phones and paint programs save it: baseline or progressive, colour or grey,
// decoded by libjpeg-turbo and turned upright as the Exif orientation says (a phone's portrait
// photo is stored on its side).
#include <turbojpeg.h>

#include <algorithm>
#include <memory>

#include "author/picture.h"
#include "author/picture_bytes.h"

namespace marquee {

using namespace picture_bytes;

namespace {

struct TjCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// The Exif orientation (1-8) in an APP1 segment's TIFF block, or 1 when it has none.
unsigned tiffOrientation(Bytes tiff) {
    if (tiff.size() < 8) {
        return 1;
    }
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) {
        return 1;
    }
    const auto u16 = [&](std::size_t at) { return little ? le16(tiff, at) : be16(tiff, at); };
    const auto u32 = [&](std::size_t at) { return little ? le32(tiff, at) : be32(tiff, at); };
    if (u16(2) != 42) {
        return 1;
    }
    const std::uint32_t ifd = u32(4);
    if (ifd > tiff.size() - 2) {
        return 1;
    }
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + static_cast<std::size_t>(i) * 12;
        if (at + 12 > tiff.size()) {
            return 1;
        }
        // Tag 0112h, one SHORT, held in the entry itself.
        if (u16(at) == 0x0112 && u16(at + 2) == 3 && u32(at + 4) == 1) {
            const unsigned o = u16(at + 8);
            return o >= 1 && o <= 8 ? o : 1;
        }
    }
    return 1;
}

// The orientation from the segments before the image data.
unsigned exifOrientation(Bytes b) {
    std::size_t at = 2;  // past SOI
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            return 1;
        }
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            return 1;  // the image data begins: no Exif before it
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size()) {
            return 1;
        }
        if (marker == 0xE1 && length >= 8 + 6 && b[at + 4] == 'E' && b[at + 5] == 'x' &&
            b[at + 6] == 'i' && b[at + 7] == 'f' && b[at + 8] == 0 && b[at + 9] == 0) {
            return tiffOrientation(b.subspan(at + 10, length - 8));
        }
        at += 2 + length;
    }
    return 1;
}

// Turns the RGBA pixels upright: orientation 2-8 mirror and rotate as Exif defines them.
void orient(DecodedImage& img, unsigned orientation) {
    if (orientation <= 1) {
        return;
    }
    const unsigned w = img.width;
    const unsigned h = img.height;
    const bool swaps = orientation >= 5;
    const unsigned ow = swaps ? h : w;
    const unsigned oh = swaps ? w : h;
    std::vector<std::uint8_t> out(img.pixels.size());
    for (unsigned y = 0; y < oh; ++y) {
        for (unsigned x = 0; x < ow; ++x) {
            unsigned sx = x;
            unsigned sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4: sy = h - 1 - y; break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;
                default: break;
            }
            const std::size_t from = (static_cast<std::size_t>(sy) * w + sx) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * ow + x) * 4;
            std::copy_n(img.pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        out.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    img.pixels = std::move(out);
    img.width = ow;
    img.height = oh;
}

}  // namespace

std::optional<DecodedImage> decodeJpeg(Bytes bytes, std::string& error) {
    const std::unique_ptr<void, TjCloser> tj(tjInitDecompress());
    if (!tj) {
        error = "the JPEG decoder could not start";
        return std::nullopt;
    }
    const unsigned char* data = bytes.data();
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) !=
        0) {
        error = std::string("not a JPEG marquee can read: ") + tjGetErrorStr2(tj.get());
        return std::nullopt;
    }
    if (!sizeAcceptable(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                        error)) {
        return std::nullopt;
    }
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
        error = "a CMYK JPEG (made for print); save it in RGB colour";
        return std::nullopt;
    }
    DecodedImage img;
    img.width = static_cast<unsigned>(width);
    img.height = static_cast<unsigned>(height);
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 4);
    // A warning (data cut short, a damaged stretch) is an error: the picture would be partly
    // grey, not what the author saved. Each scan of a progressive file is a pass over the whole
    // picture: more than 500 (cameras write about ten) is refused, not decoded for minutes.
    if (tjDecompress2(tj.get(), data, size, img.pixels.data(), width, 0, height, TJPF_RGBA,
                      TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        error = std::string("damaged JPEG: ") + tjGetErrorStr2(tj.get());
        return std::nullopt;
    }
    orient(img, exifOrientation(bytes));
    return img;
}

}  // namespace marquee
