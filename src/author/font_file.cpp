#include "author/font_file.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <string_view>

#include <zlib.h>

#include "author/cp437.h"
#include "author/psf.h"

namespace marquee {
namespace {

// Inflates gzip data, every member of it, as gzip -d (and setfont) would; false with `error`
// on damaged data or more than `limit` bytes out, so that a small file cannot fill memory.
bool gunzip(std::span<const std::uint8_t> in, std::size_t limit, std::vector<std::uint8_t>& out,
            std::string& error) {
    out.clear();
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        error = "cannot start decompressing";
        return false;
    }
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    std::uint8_t buffer[16384];
    int status = Z_OK;
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (out.size() > limit) {
            inflateEnd(&z);
            error = "it holds more than " + std::to_string(limit) + " bytes: no font is so large";
            return false;
        }
        if (status == Z_STREAM_END) {
            // Another member may follow; what follows the last one must be nothing.
            if (z.avail_in == 0) {
                break;
            }
            if (inflateReset(&z) != Z_OK) {
                break;
            }
            continue;
        }
        if (status != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) {
            break;
        }
    }
    const bool ok = status == Z_STREAM_END;
    if (!ok) {
        error = std::string("its gzip data is damaged or cut short") +
                (z.msg ? std::string(" (") + z.msg + ")" : std::string());
    }
    inflateEnd(&z);
    return ok;
}

// Larger than any console font, glyphs and Unicode table together (512 glyphs of 32x32 pixels
// take 64 KiB).
constexpr std::size_t kMaxFontBytes = std::size_t{1} << 20;

bool heightOk(unsigned h, std::string& error) {
    if (h < 1 || h > 16) {
        error = "font height " + std::to_string(h) + " is outside 1-16";
        return false;
    }
    return true;
}

// The words are views into line, so the text behind it must outlive them.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') {
            ++j;
        }
        if (j > i) {
            out.push_back(line.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

// The whole word must be a number: "12x" fails. The bounds keep the sums and differences of box
// values in readBdf far from overflow, even where long has 32 bits.
bool toInt(std::string_view s, long& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size() && v > -100000 && v < 100000;
}

}  // namespace

std::optional<FontGlyphs> readRawFont(std::span<const std::uint8_t> bytes, unsigned height,
                                      std::string& error) {
    // Height 0 asks for the height to be worked out from the size: 4096 bytes / 256 glyphs = 16
    // rows. An empty file passes the remainder test, but its height 0 is then refused by heightOk.
    if (height == 0) {
        if (bytes.size() % 256 != 0) {
            error = "a raw font of " + std::to_string(bytes.size()) +
                    " bytes is not 256 glyphs of whole rows";
            return std::nullopt;
        }
        // The cap keeps the cast to unsigned from cutting a huge quotient down to a height that
        // looks valid.
        height = static_cast<unsigned>(std::min<std::size_t>(bytes.size() / 256, 1000));
    }
    if (!heightOk(height, error)) {
        return std::nullopt;
    }
    if (bytes.size() != 256 * std::size_t{height}) {
        error = "a raw font of height " + std::to_string(height) + " has " +
                std::to_string(256 * height) + " bytes, this file " + std::to_string(bytes.size());
        return std::nullopt;
    }
    return FontGlyphs{height, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}};
}

std::optional<FontGlyphs> readBdf(std::span<const std::uint8_t> bytes, std::string& error) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    long fbbW = 0, fbbH = 0, fbbX = 0, fbbY = 0;
    bool haveBox = false;
    std::string registry, encodingName;
    struct Glyph {
        long encoding = -1;
        long w = 0, h = 0, x = 0, y = 0;
        std::vector<std::uint32_t> rows;
    };
    std::map<long, Glyph> glyphs;
    Glyph cur;
    bool inChar = false, inBitmap = false;
    unsigned lineNo = 0;
    std::size_t at = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            nl = text.size();
        }
        const std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        const auto w = words(line);
        if (w.empty()) {
            continue;
        }
        // Bitmap lines are handled before the keywords, because until ENDCHAR each line is a row
        // of hex digits.
        if (inBitmap) {
            if (w[0] == "ENDCHAR") {
                inBitmap = inChar = false;
                if (cur.encoding >= 0) {
                    // std::move here is only a cast, and the key is read before the assignment
                    // empties cur. A later glyph with the same encoding replaces the earlier one,
                    // and glyphs with a negative encoding are dropped.
                    glyphs[cur.encoding] = std::move(cur);
                }
                cur = Glyph{};
                continue;
            }
            std::uint32_t v = 0;
            const auto r = std::from_chars(
                w[0].data(), w[0].data() + std::min<std::size_t>(w[0].size(), 8), v, 16);
            if (r.ec != std::errc{}) {
                return fail("bitmap row '" + std::string(w[0]) + "' is not hexadecimal");
            }
            // Left-align the row in 32 bits: its first pixel is the top bit of its first digit.
            const std::size_t digits = std::min<std::size_t>(w[0].size(), 8);
            // There is at least one digit, so the shift is at most 28. "3C" has two digits and
            // moves up by 24 bits to 3C000000h.
            v <<= 32 - 4 * digits;
            if (cur.rows.size() < 256) {
                cur.rows.push_back(v);
            }
            continue;
        }
        if (w[0] == "STARTFONT" && lineNo != 1) {
            return fail("STARTFONT must be the first line");
        }
        if (lineNo == 1 && w[0] != "STARTFONT") {
            return fail("not a BDF font (no STARTFONT)");
        }
        if (w[0] == "FONTBOUNDINGBOX" && w.size() >= 5) {
            if (!toInt(w[1], fbbW) || !toInt(w[2], fbbH) || !toInt(w[3], fbbX) ||
                !toInt(w[4], fbbY)) {
                return fail("FONTBOUNDINGBOX needs four numbers");
            }
            haveBox = true;
        } else if (w[0] == "CHARSET_REGISTRY" && w.size() >= 2) {
            registry = std::string(w[1]);
        } else if (w[0] == "CHARSET_ENCODING" && w.size() >= 2) {
            encodingName = std::string(w[1]);
        } else if (w[0] == "STARTCHAR") {
            inChar = true;
            cur = Glyph{};
        } else if (inChar && w[0] == "ENCODING" && w.size() >= 2) {
            if (!toInt(w[1], cur.encoding)) {
                return fail("ENCODING needs a number");
            }
        } else if (inChar && w[0] == "BBX" && w.size() >= 5) {
            if (!toInt(w[1], cur.w) || !toInt(w[2], cur.h) || !toInt(w[3], cur.x) ||
                !toInt(w[4], cur.y)) {
                return fail("BBX needs four numbers");
            }
        } else if (inChar && w[0] == "BITMAP") {
            inBitmap = true;
        }
    }
    if (!haveBox) {
        error = "no FONTBOUNDINGBOX";
        return std::nullopt;
    }
    if (fbbW < 1 || fbbW > 8) {
        error = "the font is " + std::to_string(fbbW) + " pixels wide; at most 8 fit the show";
        return std::nullopt;
    }
    // The test for less than 1 comes first so that a negative height is not cast to unsigned. It
    // sets no message itself, hence the fallback text below.
    if (fbbH < 1 || !heightOk(static_cast<unsigned>(fbbH), error)) {
        if (error.empty()) {
            error = "bad font height";
        }
        return std::nullopt;
    }
    auto strip = [](std::string s) {
        for (auto& c : s) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        for (auto& c : s) {
            if (c == '"') {
                c = ' ';
            }
        }
        // The view points into the local s, so the word is copied into a string before it is
        // returned.
        return std::string(words(s).empty() ? "" : words(s)[0]);
    };
    const std::string reg = strip(registry);
    // Unicode unless the font says it is in the PC's own code page.
    const bool unicode = !(reg.find("IBM") != std::string::npos ||
                           reg.find("CP437") != std::string::npos || strip(encodingName) == "437");
    FontGlyphs out;
    out.height = static_cast<unsigned>(fbbH);
    out.glyphs.assign(256 * out.height, 0);
    for (unsigned c = 0; c < 256; ++c) {
        const long want =
            unicode ? static_cast<long>(cp437ToUnicode(static_cast<std::uint8_t>(c))) : c;
        auto it = glyphs.find(want);
        // Codes 00h and FFh use the space glyph when the font has none for them. Other absent
        // codes are listed as missing and keep their zero rows.
        if (it == glyphs.end() && (c == 0 || c == 0xFF)) {
            it = glyphs.find(0x20);
        }
        if (it == glyphs.end()) {
            out.missing.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        const Glyph& g = it->second;
        // Rows counted from the cell's top: the cell's top edge is at fbbY + fbbH above the
        // baseline.
        const long top = (fbbY + fbbH) - (g.y + g.h);
        const long left = g.x - fbbX;
        for (long r = 0; r < static_cast<long>(g.rows.size()) && r < g.h; ++r) {
            const long row = top + r;
            if (row < 0 || row >= fbbH) {
                continue;
            }
            std::uint32_t bits = g.rows[static_cast<std::size_t>(r)];
            if (g.w <= 0) {
                bits = 0;
            } else if (g.w < 32) {
                // Clears the padding bits right of the glyph: width 5 keeps the mask F8000000h.
                // Widths of 32 and more skip this, since a shift by 32 is undefined.
                bits &= ~(0xFFFFFFFFu >> g.w);
            }
            // A positive left moves the row right, a negative one moves it left; the tests keep
            // the shift below 32. F8000000h with left 1 becomes 7C000000h, stored as 7Ch. Pixels
            // beyond the cell's eight columns fall away.
            std::uint32_t placed =
                left >= 0 ? (left < 32 ? bits >> left : 0) : (left > -32 ? bits << -left : 0);
            out.glyphs[c * out.height + static_cast<std::size_t>(row)] =
                static_cast<std::uint8_t>(placed >> 24);
        }
    }
    return out;
}

std::optional<FontGlyphs> readFontFile(std::span<const std::uint8_t> bytes, unsigned rawHeight,
                                       std::string& error) {
    // Debian's console fonts come gzip-compressed (.psf.gz), and setfont reads them so.
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        std::vector<std::uint8_t> inflated;
        if (!gunzip(bytes, kMaxFontBytes, inflated, error)) {
            error = "a gzip-compressed font, but " + error;
            return std::nullopt;
        }
        if (inflated.size() >= 2 && inflated[0] == 0x1F && inflated[1] == 0x8B) {
            error = "compressed twice over: no font is";
            return std::nullopt;
        }
        return readFontFile(inflated, rawHeight, error);
    }
    if (bytes.size() >= 3 && ((bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h') ||
                              (bytes[0] == 0xFD && bytes[1] == '7' && bytes[2] == 'z'))) {
        error = "compressed with bzip2 or xz, which marquee does not read: decompress it "
                "(bunzip2, unxz) or compress it with gzip";
        return std::nullopt;
    }
    const bool psf1 = bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04;
    const bool psf2 = bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 &&
                      bytes[2] == 0x4A && bytes[3] == 0x86;
    if (psf1 || psf2) {
        auto font = parsePsf(bytes, error);
        if (!font) {
            return std::nullopt;
        }
        if (font->width > 8) {
            error = "the font is " + std::to_string(font->width) +
                    " pixels wide; at most 8 fit the show";
            return std::nullopt;
        }
        if (!heightOk(font->height, error)) {
            return std::nullopt;
        }
        FontGlyphs out;
        out.height = font->height;
        out.glyphs = psfToCp437(*font, &out.missing);
        return out;
    }
    if (isOutlineFont(bytes)) {
        return readOutlineFont(bytes, 16, error);
    }
    if (bytes.size() >= 4 && bytes[0] == 'w' && bytes[1] == 'O' && bytes[2] == 'F' &&
        (bytes[3] == 'F' || bytes[3] == '2')) {
        error = "a WOFF web font, which marquee does not read: give the TrueType or OpenType "
                "font it was made from (.ttf, .otf)";
        return std::nullopt;
    }
    if (bytes.size() >= 9 && std::memcmp(bytes.data(), "STARTFONT", 9) == 0) {
        return readBdf(bytes, error);
    }
    return readRawFont(bytes, rawHeight, error);
}

}  // namespace marquee
