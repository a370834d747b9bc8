/*
 * Reads PSF1 and PSF2 console fonts, turns them into 256 glyphs in code page 437 order, and writes
 * such a set back as a PSF2 file. parsePsf tells the two formats apart by their first bytes,
 * copies the glyph rows out, then walks the Unicode table that follows them and lists which glyph
 * draws which character. psfToCp437 searches that list, and an empty list makes it take the glyphs
 * in file order. Both rest on the sizes parsePsf has checked, so a PsfFont built elsewhere has to
 * keep the same relations between its fields.
 */
#include "author/psf.h"

#include <string>

#include "author/cp437.h"
#include "author/utf8.h"

namespace marquee {
namespace {

// Low byte first, so 10 01 00 00 gives 272. Nothing is checked here: the caller must know that
// four bytes stand at `at`.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::optional<PsfFont> parsePsf(std::span<const std::uint8_t> b, std::string& error) {
    PsfFont font;
    std::size_t tableAt = 0;
    bool hasTable = false;
    bool psf2 = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        font.glyphCount = (b[2] & 0x01) ? 512 : 256;
        // Either of the two bits says that a table follows the glyphs.
        hasTable = (b[2] & 0x06) != 0;
        font.height = b[3];
        font.width = 8;
        font.bytesPerGlyph = font.height;
        // With 256 glyphs of 16 rows the table starts at 4 + 256 * 16 = 4100.
        tableAt = 4 + static_cast<std::size_t>(font.glyphCount) * font.bytesPerGlyph;
        if (b.size() < tableAt) {
            error = "PSF1 font is truncated: its glyphs need " + std::to_string(tableAt) +
                    " bytes, the file has " + std::to_string(b.size());
            return std::nullopt;
        }
        font.bitmaps.assign(b.begin() + 4, b.begin() + static_cast<std::ptrdiff_t>(tableAt));
    } else if (b.size() >= 32 && b[0] == 0x72 && b[1] == 0xB5 && b[2] == 0x4A && b[3] == 0x86) {
        psf2 = true;
        const std::uint32_t headerSize = le32(b, 8);
        const std::uint32_t flags = le32(b, 12);
        font.glyphCount = le32(b, 16);
        font.bytesPerGlyph = le32(b, 20);
        font.height = le32(b, 24);
        font.width = le32(b, 28);
        hasTable = (flags & 1) != 0;
        // The glyph size must be exactly the rows times the whole bytes of a row, 24 * 2 = 48 for
        // a 12x24 font, because psfToCp437 steps through the rows on that footing. The limits are
        // tested first, which keeps the products small.
        if (font.glyphCount == 0 || font.glyphCount > 65536 || font.height == 0 ||
            font.height > 256 || font.width == 0 || font.width > 256 ||
            font.bytesPerGlyph != font.height * ((font.width + 7) / 8) || headerSize < 32) {
            error = "PSF2 header is inconsistent (glyphs " + std::to_string(font.glyphCount) +
                    ", " + std::to_string(font.width) + "x" + std::to_string(font.height) + ", " +
                    std::to_string(font.bytesPerGlyph) + " bytes a glyph)";
            return std::nullopt;
        }
        // Summed in 64 bits, since the header size comes from the file and may be close to the
        // 32-bit limit.
        const std::uint64_t end =
            headerSize + static_cast<std::uint64_t>(font.glyphCount) * font.bytesPerGlyph;
        if (b.size() < end) {
            error = "PSF2 font is truncated: its glyphs need " + std::to_string(end) +
                    " bytes, the file has " + std::to_string(b.size());
            return std::nullopt;
        }
        font.bitmaps.assign(b.begin() + headerSize, b.begin() + static_cast<std::ptrdiff_t>(end));
        tableAt = static_cast<std::size_t>(end);
    } else {
        error = "not a PSF font (no PSF1 or PSF2 magic number)";
        return std::nullopt;
    }
    // The font goes back with `unicode` empty, which psfToCp437 takes as file order.
    if (!hasTable) {
        return font;
    }
    unsigned glyph = 0;
    std::size_t at = tableAt;
    bool inSequence = false;
    // Bounded by the glyph count as well as the data, so each index stored is a glyph that exists.
    // A table that ends early is no error; what was read up to there is kept.
    while (at < b.size() && glyph < font.glyphCount) {
        if (!psf2) {
            if (at + 1 >= b.size()) {
                break;
            }
            const char32_t u = static_cast<char32_t>(b[at] | (b[at + 1] << 8));
            at += 2;
            if (u == 0xFFFF) {
                ++glyph;
                inSequence = false;
            } else if (u == 0xFFFE) {
                // From here to the glyph's end mark the code points combine into one character, so
                // they are passed over.
                inSequence = true;
            } else if (!inSequence) {
                font.unicode.emplace_back(u, glyph);
            }
        } else {
            // The bytes FF and FE cannot occur in UTF-8, which lets them serve as marks between
            // the characters.
            if (b[at] == 0xFF) {
                ++at;
                ++glyph;
                inSequence = false;
            } else if (b[at] == 0xFE) {
                ++at;
                inSequence = true;
            } else if (auto u = decodeUtf8(b, at); u && !inSequence) {
                font.unicode.emplace_back(*u, glyph);
            }
        }
    }
    return font;
}

// `missing` may be null. The result holds 256 * height bytes, with row r of character c at c *
// height + r.
std::vector<std::uint8_t> psfToCp437(const PsfFont& font, std::vector<std::uint8_t>* missing) {
    const unsigned h = font.height;
    const unsigned rowBytes = (font.width + 7) / 8;
    std::vector<std::uint8_t> out(256 * static_cast<std::size_t>(h), 0);
    for (unsigned c = 0; c < 256; ++c) {
        std::optional<unsigned> glyph;
        // This also holds for a font whose table gave sequences and no single code points.
        if (font.unicode.empty()) {
            if (c < font.glyphCount) {
                glyph = c;
            }
        } else {
            const char32_t want = cp437ToUnicode(static_cast<std::uint8_t>(c));
            // The first entry in table order wins when several glyphs claim the same character.
            for (const auto& [u, g] : font.unicode) {
                if (u == want) {
                    glyph = g;
                    break;
                }
            }
            // The no-break space and NUL look like a space wherever a font lacks them.
            if (!glyph && (c == 0 || c == 0xFF)) {
                for (const auto& [u, g] : font.unicode) {
                    if (u == 0x20) {
                        glyph = g;
                        break;
                    }
                }
            }
        }
        // The zeroes `out` was filled with stay, which makes the character blank.
        if (!glyph) {
            if (missing) {
                missing->push_back(static_cast<std::uint8_t>(c));
            }
            continue;
        }
        for (unsigned r = 0; r < h; ++r) {
            // Stepping by whole rows picks the leftmost byte of each: in a 12x24 font, row 3 of
            // glyph 65 is at 65 * 48 + 3 * 2 = 3126.
            out[c * h + r] = font.bitmaps[*glyph * font.bytesPerGlyph + r * rowBytes];
        }
    }
    return out;
}

}  // namespace marquee

namespace marquee {

// `glyphs` must hold at least 256 * height bytes; what lies beyond them is left out. Heights from
// 1 to 256 give a file that parsePsf reads back.
std::vector<std::uint8_t> writePsf2Cp437(std::span<const std::uint8_t> glyphs, unsigned height) {
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    out = {0x72, 0xB5, 0x4A, 0x86};
    put32(0);       // version
    put32(32);      // header size
    put32(1);       // flags: has a Unicode table
    put32(256);     // glyphs
    put32(height);  // bytes a glyph
    put32(height);  // height
    put32(8);       // width
    out.insert(out.end(), glyphs.begin(),
               glyphs.begin() + 256 * static_cast<std::ptrdiff_t>(height));
    // The table names no glyph numbers: the end mark moves on to the next glyph, so the characters
    // must go out in the order of the glyphs above.
    for (unsigned c = 0; c < 256; ++c) {
        std::string sequence;
        appendUtf8(sequence, cp437ToUnicode(static_cast<std::uint8_t>(c)));
        out.insert(out.end(), sequence.begin(), sequence.end());
        out.push_back(0xFF);
    }
    return out;
}

}  // namespace marquee
