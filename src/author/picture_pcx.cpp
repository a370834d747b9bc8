// PCX: version 5, 8 bits in one plane, with the 256-colour palette at the end.
#include <cstring>
#include <vector>

#include "author/picture.h"
#include "author/picture_bytes.h"

namespace marquee {

using namespace picture_bytes;

std::optional<DecodedImage> decodePcx(Bytes b, std::string& error) {
    if (b.size() < 128 || b[0] != 0x0A) {
        error = "not a PCX file";
        return std::nullopt;
    }
    if (b[1] != 5 || b[2] != 1 || b[3] != 8 || b[65] != 1) {
        error = "PCX: version " + std::to_string(b[1]) + ", " + std::to_string(b[3]) + " bits, " +
                std::to_string(b[65]) + " planes; only 8-bit single-plane version 5 files are read";
        return std::nullopt;
    }
    // Held as int so that a reversed window can be seen by comparison. Both corners are inside the
    // picture: 0 to 319 is 320 pixels wide.
    const int xmin = le16(b, 4), ymin = le16(b, 6), xmax = le16(b, 8), ymax = le16(b, 10);
    const unsigned bytesPerLine = le16(b, 66);
    if (xmax < xmin || ymax < ymin) {
        error = "PCX: bad picture window";
        return std::nullopt;
    }
    DecodedImage img;
    img.width = static_cast<unsigned>(xmax - xmin + 1);
    img.height = static_cast<unsigned>(ymax - ymin + 1);
    img.indexed = true;
    if (!sizeAcceptable(img.width, img.height, error)) {
        return std::nullopt;
    }
    // A stored line may be longer than the picture is wide, but never shorter: the copy out of
    // line below takes img.width bytes.
    if (bytesPerLine < img.width) {
        error = "PCX: a line of " + std::to_string(bytesPerLine) + " bytes cannot hold " +
                std::to_string(img.width) + " pixels";
        return std::nullopt;
    }
    // The palette is found from the end of the file, as a marker and 768 bytes. The size test
    // comes first so that the index cannot wrap or fall inside the header.
    if (b.size() < 128 + 769 || b[b.size() - 769] != 0x0C) {
        error = "PCX: no 256-colour palette (marker 0Ch) at the end of the file";
        return std::nullopt;
    }
    // This is the offset of the palette marker, where the pixel data must stop.
    const std::size_t dataEnd = b.size() - 769;
    std::vector<std::uint8_t> line(bytesPerLine);
    img.pixels.resize(std::size_t{img.width} * img.height);
    std::size_t at = 128;
    for (unsigned y = 0; y < img.height; ++y) {
        std::size_t x = 0;
        while (x < bytesPerLine) {
            if (at >= dataEnd) {
                error = "PCX: pixel data is truncated at line " + std::to_string(y);
                return std::nullopt;
            }
            std::uint8_t v = b[at++];
            std::size_t run = 1;
            // A byte with both top bits set is a count for the byte after it: C5 07 gives five
            // pixels of colour 7. Colours from C0 up therefore need a count even for one pixel, as
            // in C1 C8. A count of 0 uses up both bytes and writes nothing.
            if ((v & 0xC0) == 0xC0) {
                run = v & 0x3F;
                if (at >= dataEnd) {
                    error = "PCX: pixel data is truncated at line " + std::to_string(y);
                    return std::nullopt;
                }
                v = b[at++];
            }
            // A run that crosses the end of a line is cut there.
            for (; run > 0 && x < bytesPerLine; --run) {
                line[x++] = v;
            }
        }
        // Padding at the end of the stored line is dropped here.
        std::memcpy(img.pixels.data() + std::size_t{y} * img.width, line.data(), img.width);
    }
    std::memcpy(img.palette8.data(), b.data() + dataEnd + 1, 768);
    return img;
}

}  // namespace marquee
