// What a show is, carried in the PNG files made of it: one text chunk for each field of its
// description, under the keyword PNG readers know for it (Title, Author, Copyright, ...).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace marquee {

struct PngChunk {
    std::array<char, 4> type{};
    std::vector<std::uint8_t> data;
};

// `about` holds the show's description as key and UTF-8 value (title, author, group, date,
// source, licence, notes; other keys are left out). A value Latin-1 can hold goes in a tEXt
// chunk, converted to it; any other in an uncompressed iTXt chunk, in UTF-8. NUL bytes, which
// would end the text, are dropped, and line ends become the LF that PNG text uses.
std::vector<PngChunk> pngTextChunks(const std::vector<std::pair<std::string, std::string>>& about);

}  // namespace marquee
