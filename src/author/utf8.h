// UTF-8, strictly: the shortest form only, no surrogates, nothing above U+10FFFF. Authors'
// scripts and the Unicode tables of PSF2 fonts are read with it, unpacked scripts written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace marquee {

// The code point of the sequence at `at`, advancing past it; nothing for a malformed one,
// with `at` past the first bad byte (or at the end, for a sequence cut short by it).
std::optional<char32_t> decodeUtf8(std::span<const std::uint8_t> bytes, std::size_t& at);

// Appends the code point's sequence; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendUtf8(std::string& out, char32_t u);

}  // namespace marquee
