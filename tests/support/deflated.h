// The parts a web page or the element's script carries deflated, in base64, read back.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace marquee::test {

inline std::vector<std::uint8_t> inflateBase64(std::string_view text) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const char* at = c == '\0' ? nullptr : std::strchr(kDigits, c);
        if (!at) {
            continue;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(at - kDigits);
        if ((count += 6) >= 8) {
            count -= 8;
            packed.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    std::vector<std::uint8_t> out(1 << 20);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// What stands between `open` (from `from` on) and `close` in `text`, inflated, as text.
inline std::string inflatedBetween(const std::string& text, std::string_view open,
                                   std::string_view close, std::size_t from = 0) {
    const std::size_t at = text.find(open, from);
    EXPECT_NE(at, std::string::npos) << open;
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t begin = at + open.size();
    const std::vector<std::uint8_t> bytes =
        inflateBase64(std::string_view(text).substr(begin, text.find(close, begin) - begin));
    return {bytes.begin(), bytes.end()};
}

}  // namespace marquee::test
