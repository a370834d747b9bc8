/*
 * Turns UTF-8 bytes into code points and back. The decoder takes the length from the lead byte,
 * gathers six bits from each byte that follows and only then tests the value, since some bad
 * sequences are well formed byte by byte. Both directions keep to the same range, but the decoder
 * refuses a bad value where the encoder replaces it.
 */
#include "author/utf8.h"

namespace marquee {

std::optional<char32_t> decodeUtf8(std::span<const std::uint8_t> b, std::size_t& at) {
    // The caller must make sure that `at` is below the size; an empty span has no lead to read.
    const std::uint8_t lead = b[at];
    int extra;
    char32_t cp;
    // C0, C1 and F5..FF never begin a sequence: C0 and C1 could only begin an overlong one,
    // F5 and above one past U+10FFFF.
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++at;
        return std::nullopt;
    }
    // The sequence needs its lead and `extra` bytes more.
    if (b.size() - at <= static_cast<std::size_t>(extra)) {
        at = b.size();
        return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
        const std::uint8_t c = b[at + static_cast<std::size_t>(i)];
        if ((c & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is looked at again as
            // a possible lead.
            ++at;
            return std::nullopt;
        }
        // E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 gives 0, below the 0x800 that three bytes must reach; F4 90 80 80 gives 0x110000,
    // above the top.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++at;
        return std::nullopt;
    }
    at += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t u) {
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        u = 0xFFFD;
    }
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace marquee
