// What the picture readers share: the byte order of their headers and the size limit.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "author/picture.h"

namespace marquee::picture_bytes {

using Bytes = std::span<const std::uint8_t>;

// Reads b[at] and b[at + 1] without a bounds check, so callers test the size first. Bytes 0x40
// 0x01 give 320.
inline std::uint16_t le16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t le32(Bytes b, std::size_t at) {
    // Widened before the shift, since a 16-bit value would be promoted to a signed int.
    return static_cast<std::uint32_t>(le16(b, at)) |
           (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
inline std::uint16_t be16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
inline std::uint32_t be32(Bytes b, std::size_t at) {
    return (static_cast<std::uint32_t>(be16(b, at)) << 16) | be16(b, at + 2);
}

// The sides are 64-bit so that the product of two 32-bit sizes cannot wrap: 65536 x 65536 would be
// 0 in 32 bits and pass.
inline bool sizeAcceptable(std::uint64_t w, std::uint64_t h, std::string& error) {
    if (w == 0 || h == 0 || w * h > kMaxDecodedPixels) {
        error = "picture size " + std::to_string(w) + "x" + std::to_string(h) + " is not usable";
        return false;
    }
    return true;
}

}  // namespace marquee::picture_bytes
