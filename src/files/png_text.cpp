#include "files/png_text.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace marquee {

namespace {

// PNG's registered keywords where one fits; the field's own name where none does.
constexpr std::pair<std::string_view, const char*> kKeywords[] = {
    {"title", "Title"},   {"author", "Author"},     {"group", "Group"},  {"date", "Creation Time"},
    {"source", "Source"}, {"licence", "Copyright"}, {"notes", "Comment"}};

std::string plainText(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\0') {
            continue;
        }
        if (c == '\r') {
            out += '\n';
            if (i + 1 < value.size() && value[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

// The value in Latin-1, when every character it holds is below U+0100 (and it is UTF-8).
std::optional<std::string> latin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) |
                                     (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

void append(std::vector<std::uint8_t>& data, std::string_view s) {
    data.insert(data.end(), s.begin(), s.end());
}

}  // namespace

std::vector<PngChunk> pngTextChunks(const std::vector<std::pair<std::string, std::string>>& about) {
    std::vector<PngChunk> chunks;
    for (const auto& [key, value] : about) {
        const char* keyword = nullptr;
        for (const auto& [k, name] : kKeywords) {
            if (k == key) {
                keyword = name;
            }
        }
        if (!keyword) {
            continue;
        }
        const std::string text = plainText(value);
        PngChunk chunk;
        append(chunk.data, keyword);
        chunk.data.push_back(0);
        if (const auto narrow = latin1(text)) {
            std::memcpy(chunk.type.data(), "tEXt", 4);
            append(chunk.data, *narrow);
        } else {
            // Not compressed, no language, no translated keyword.
            std::memcpy(chunk.type.data(), "iTXt", 4);
            for (int i = 0; i < 4; ++i) {
                chunk.data.push_back(0);
            }
            append(chunk.data, text);
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

}  // namespace marquee
