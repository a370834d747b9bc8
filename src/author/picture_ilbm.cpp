// ILBM and PBM: Amiga/Deluxe Paint pictures, with their colour-cycling ranges.
#include <cmath>
#include <cstring>
#include <vector>

#include "author/picture.h"
#include "author/picture_bytes.h"

namespace marquee {
namespace {

using namespace picture_bytes;

// ByteRun1: n 0-127 copies n+1 bytes, n -1..-127 repeats the next byte 1-n times, -128 is a no-op.
bool unpackByteRun1(Bytes in, std::size_t& at, std::uint8_t* out, std::size_t n) {
    // A row must end exactly at n: a copy or repeat that would cross it fails, and at stays on the
    // next code for the call that reads the next row. The bytes 02 0A 0B 0C FE 07 give 0A 0B 0C 07
    // 07 07, since 02 copies three bytes and FE is -2, which repeats three times.
    std::size_t done = 0;
    while (done < n) {
        if (at >= in.size()) {
            return false;
        }
        const auto c = static_cast<std::int8_t>(in[at++]);
        if (c >= 0) {
            const std::size_t len = static_cast<std::size_t>(c) + 1;
            if (at + len > in.size() || done + len > n) {
                return false;
            }
            std::memcpy(out + done, in.data() + at, len);
            at += len;
            done += len;
        } else if (c != -128) {
            const std::size_t len = static_cast<std::size_t>(1 - c);
            if (at >= in.size() || done + len > n) {
                return false;
            }
            std::memset(out + done, in[at++], len);
            done += len;
        }
    }
    return true;
}

// A cycle rate in steps a second turned into frames between rotations at 35 frames a second.
std::int8_t framesForRate(double stepsPerSecond) {
    // The negated test also catches NaN, so nothing but a positive rate reaches the division.
    if (!(stepsPerSecond > 0)) {
        return 127;
    }
    // 10 steps a second is 3.5 frames, rounded to 4. The clamp keeps fast rates from becoming 0
    // and slow ones within an int8_t.
    const double frames = std::round(35.0 / stepsPerSecond);
    return static_cast<std::int8_t>(frames < 1 ? 1 : frames > 127 ? 127 : frames);
}

}  // namespace

std::optional<DecodedImage> decodeIlbm(Bytes b, std::string& error) {
    if (b.size() < 12 || std::memcmp(b.data(), "FORM", 4) != 0 ||
        (std::memcmp(b.data() + 8, "ILBM", 4) != 0 && std::memcmp(b.data() + 8, "PBM ", 4) != 0)) {
        error = "not an ILBM or PBM file";
        return std::nullopt;
    }
    const bool chunky = b[8] == 'P';
    // The FORM length counts from byte 8. The sum is made in 64 bits so that a length near 2^32
    // cannot wrap, then capped at the real size; bytes after the FORM are ignored.
    const std::size_t end = std::min<std::uint64_t>(b.size(), std::uint64_t{be32(b, 4)} + 8);
    bool haveHeader = false;
    unsigned w = 0, h = 0, planes = 0, masking = 0, compression = 0;
    DecodedImage img;
    Bytes body;
    bool haveBody = false;
    // The loop only gathers the chunks and the pixels are decoded after it, so BODY may come
    // before BMHD. A repeated BMHD or BODY replaces the earlier one, while cycle ranges add up.
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::uint32_t size = be32(b, at + 4);
        const std::size_t dataAt = at + 8;
        // The loop condition keeps dataAt at or below end, so this subtraction cannot wrap.
        if (size > end - dataAt) {
            error = "ILBM: chunk '" + std::string(reinterpret_cast<const char*>(b.data() + at), 4) +
                    "' runs past the end of the file";
            return std::nullopt;
        }
        const Bytes chunk = b.subspan(dataAt, size);
        const auto id = std::string(reinterpret_cast<const char*>(b.data() + at), 4);
        if (id == "BMHD" && size >= 20) {
            w = be16(chunk, 0);
            h = be16(chunk, 2);
            planes = chunk[8];
            masking = chunk[9];
            compression = chunk[10];
            haveHeader = true;
        } else if (id == "CMAP") {
            // Only whole RGB triples are copied, 256 at most; a shorter map leaves the later
            // entries as they were.
            std::memcpy(img.palette8.data(), chunk.data(),
                        std::min<std::size_t>(size / 3 * 3, 768));
        } else if (id == "CRNG" && size >= 8) {
            // Read as signed, so 0x8000 and up counts as negative and is dropped, as is a range of
            // fewer than two colours.
            const auto rate = static_cast<std::int16_t>(be16(chunk, 2));
            const std::uint16_t flags = be16(chunk, 4);
            if ((flags & 1) && rate > 0 && chunk[6] < chunk[7]) {
                // 16384 is 60 steps a second.
                img.cycles.push_back(
                    {chunk[6], chunk[7], framesForRate(rate * 60.0 / 16384.0), (flags & 2) != 0});
            }
        } else if (id == "CCRT" && size >= 14) {
            const auto direction = static_cast<std::int16_t>(be16(chunk, 0));
            // CCRT holds the time of one step, not a rate, so it is inverted below: 0 s and 500000
            // microseconds is 2 steps a second, or 17.5 frames, rounded to 18.
            const double seconds = be32(chunk, 4) + be32(chunk, 8) / 1e6;
            if (direction != 0 && chunk[2] < chunk[3] && seconds > 0) {
                img.cycles.push_back(
                    {chunk[2], chunk[3], framesForRate(1.0 / seconds), direction < 0});
            }
        } else if (id == "BODY") {
            body = chunk;
            haveBody = true;
        }
        // Chunks start on even offsets: one of 5 bytes is followed by a pad byte that its size
        // leaves out.
        at = dataAt + size + (size & 1);
    }
    if (!haveHeader || !haveBody) {
        error = haveHeader ? "ILBM: no BODY chunk" : "ILBM: no BMHD chunk";
        return std::nullopt;
    }
    if (!sizeAcceptable(w, h, error)) {
        return std::nullopt;
    }
    // The row loop takes any value but 1 as uncompressed, so others must be refused here.
    if (compression > 1) {
        error = "ILBM: unknown compression " + std::to_string(compression);
        return std::nullopt;
    }
    if (chunky ? planes != 8 : (planes < 1 || planes > 8)) {
        error = "ILBM: " + std::to_string(planes) + " bit planes; at most 8 (256 colours) are read";
        return std::nullopt;
    }
    img.width = w;
    img.height = h;
    img.indexed = true;
    img.pixels.assign(std::size_t{w} * h, 0);
    // Rows are padded to 16 bits: at a width of 321, a chunky row takes 322 bytes and one plane's
    // row 42.
    const std::size_t rowBytes = chunky ? (w + 1) & ~1u : ((w + 15) / 16) * 2;
    // Masking 1 stores an extra row after the planes of each line. It has to be read to keep in at
    // the right place, but its bits are not used.
    const unsigned rowsPerLine = chunky ? 1 : planes + (masking == 1 ? 1 : 0);
    std::vector<std::uint8_t> row(rowBytes);
    std::size_t in = 0;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned p = 0; p < rowsPerLine; ++p) {
            if (compression == 1) {
                if (!unpackByteRun1(body, in, row.data(), rowBytes)) {
                    error = "ILBM: pixel data is damaged or truncated at row " + std::to_string(y);
                    return std::nullopt;
                }
            } else {
                if (rowBytes > body.size() - in) {
                    error = "ILBM: pixel data is truncated at row " + std::to_string(y);
                    return std::nullopt;
                }
                std::memcpy(row.data(), body.data() + in, rowBytes);
                in += rowBytes;
            }
            std::uint8_t* out = img.pixels.data() + std::size_t{y} * w;
            if (chunky) {
                std::memcpy(out, row.data(), w);
            } else if (p < planes) {
                for (unsigned x = 0; x < w; ++x) {
                    // The leftmost pixel is the top bit: x = 10 tests 0x20 in byte 1. Plane p
                    // gives bit p of the index, so a pixel set in planes 0 and 2 becomes colour 5.
                    if (row[x >> 3] & (0x80 >> (x & 7))) {
                        out[x] = static_cast<std::uint8_t>(out[x] | (1u << p));
                    }
                }
            }
        }
    }
    return img;
}

}  // namespace marquee
