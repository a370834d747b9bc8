// TrueType and OpenType fonts, rasterised by FreeType into the show's 8-pixel-wide cells. The
// only file that sees FreeType: the players never read an author's font, the built image holds
// the glyphs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "author/cp437.h"
#include "author/font_file.h"
#include "author/utf8.h"

namespace marquee {
namespace {

constexpr long kCellWidth = 8;
constexpr unsigned kMaxRows = 16;  // a custom font slot's

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// FreeType's own words for its errors, which its build may leave out of FT_Error_String.
struct FreetypeError {
    int code;
    const char* text;
};
// clang-format off
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}}
constexpr FreetypeError kFreetypeErrors[] =
#include FT_ERRORS_H
;
// clang-format on

std::string freetypeReason(FT_Error e) {
    for (const FreetypeError& f : kFreetypeErrors) {
        if (f.text && f.code == e) {
            return f.text;
        }
    }
    return "FreeType error " + std::to_string(e);
}

// Rows of the font's line (ascender above the baseline, descender below it, each rounded to
// whole pixels) at `ppem` pixels to the em.
struct Line {
    long above = 0;
    long below = 0;
};
Line lineAt(long ascender, long descender, long unitsPerEm, long ppem) {
    const auto px = [&](long units) {
        return static_cast<long>(
            std::lround(static_cast<double>(units) * static_cast<double>(ppem) /
                        static_cast<double>(unitsPerEm)));
    };
    return {px(ascender), px(-descender)};
}

std::string glyphName(std::uint8_t c) {
    const char32_t u = cp437ToUnicode(c);
    std::string out = "'";
    appendUtf8(out, u);
    char code[32];
    std::snprintf(code, sizeof code, "' (U+%04X, code %02Xh)", static_cast<unsigned>(u), c);
    return out + code;
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// FreeType reads a font's tables as it needs them and draws a glyph whose data lies past the
// end of a file cut short as an empty one: the directory is checked first, so that such a file
// is refused rather than drawn blank.
bool tablesFit(std::span<const std::uint8_t> bytes, std::string& error) {
    std::size_t base = 0;
    if (std::memcmp(bytes.data(), "ttcf", 4) == 0) {
        if (bytes.size() < 16 || be32(bytes, 8) == 0) {
            error = "a font collection cut short before its first font";
            return false;
        }
        base = be32(bytes, 12);
    }
    if (base > bytes.size() || bytes.size() - base < 12) {
        error = "cut short before its table directory";
        return false;
    }
    const std::size_t tables = std::size_t{bytes[base + 4]} << 8 | bytes[base + 5];
    if (tables == 0 || (bytes.size() - base - 12) / 16 < tables) {
        error = "its table directory is empty or cut short";
        return false;
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = base + 12 + 16 * i;
        const std::uint64_t offset = be32(bytes, at + 8);
        const std::uint64_t length = be32(bytes, at + 12);
        if (offset + length > bytes.size()) {
            std::string tag;
            for (std::size_t k = 0; k < 4; ++k) {
                const char c = static_cast<char>(bytes[at + k]);
                tag += c >= 0x20 && c < 0x7F ? c : '?';
            }
            error = "cut short or damaged: its '" + tag + "' table (" + std::to_string(length) +
                    " bytes at " + std::to_string(offset) + ") runs past the end of the file (" +
                    std::to_string(bytes.size()) + " bytes)";
            return false;
        }
    }
    return true;
}

}  // namespace

bool isOutlineFont(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return false;
    }
    const auto tag = [&](const char* t) { return std::memcmp(bytes.data(), t, 4) == 0; };
    return tag("\x00\x01\x00\x00") || tag("true") || tag("OTTO") || tag("ttcf");
}

std::optional<FontGlyphs> readOutlineFont(std::span<const std::uint8_t> bytes, unsigned size,
                                          std::string& error) {
    if (size < 1 || size > kMaxRows) {
        error = "size " + std::to_string(size) + " is outside 1-16";
        return std::nullopt;
    }
    if (!isOutlineFont(bytes)) {
        error = "not a TrueType or OpenType font (no such signature)";
        return std::nullopt;
    }
    if (!tablesFit(bytes, error)) {
        return std::nullopt;
    }
    FT_Library rawLibrary = nullptr;
    if (const FT_Error e = FT_Init_FreeType(&rawLibrary)) {
        error = "cannot start FreeType: " + freetypeReason(e);
        return std::nullopt;
    }
    const Library library(rawLibrary);
    FT_Face rawFace = nullptr;
    // A collection's first font: the regular one, in the collections people have.
    if (const FT_Error e = FT_New_Memory_Face(library.get(), bytes.data(),
                                              static_cast<FT_Long>(bytes.size()), 0, &rawFace)) {
        error = "not a TrueType or OpenType font FreeType can read (" + freetypeReason(e) + ")";
        return std::nullopt;
    }
    const Face face(rawFace);
    if (!FT_IS_SCALABLE(face.get())) {
        error = "the font holds bitmaps only, no outlines to draw at a chosen size";
        return std::nullopt;
    }
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) {
        error = "the font has no Unicode character map, so its characters cannot be found";
        return std::nullopt;
    }
    long ascender = face->ascender;
    long descender = face->descender;
    const long unitsPerEm = face->units_per_EM;
    if (ascender - descender <= 0 || ascender <= 0) {
        // A font whose line metrics are missing: its bounding box is the line it draws in.
        ascender = face->bbox.yMax;
        descender = face->bbox.yMin;
    }
    if (unitsPerEm <= 0 || ascender - descender <= 0 || ascender <= 0 || descender > 0) {
        error = "the font's ascender and descender (" + std::to_string(face->ascender) + ", " +
                std::to_string(face->descender) + " in an em of " + std::to_string(unitsPerEm) +
                " units) make no line to set it on";
        return std::nullopt;
    }
    // The largest whole em at which the line fits the cell: hinting works on whole pixels, and
    // the same font at the same size always gives the same glyphs.
    long ppem = 0;
    Line line;
    for (long p = 4 * static_cast<long>(size); p >= 1; --p) {
        line = lineAt(ascender, descender, unitsPerEm, p);
        if (line.above + line.below <= static_cast<long>(size)) {
            ppem = p;
            break;
        }
    }
    if (ppem == 0) {
        error = "the font's line (ascender " + std::to_string(ascender) + ", descender " +
                std::to_string(descender) + " in an em of " + std::to_string(unitsPerEm) +
                " units) is too tall for " + std::to_string(size) + " rows at any size";
        return std::nullopt;
    }
    if (const FT_Error e = FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(ppem))) {
        error = "cannot set the font to " + std::to_string(ppem) +
                " pixels to the em: " + freetypeReason(e);
        return std::nullopt;
    }
    // The line stands in the middle of the cell; an odd spare row goes below it.
    const long baseline = (static_cast<long>(size) - (line.above + line.below)) / 2 + line.above;

    FontGlyphs out;
    out.height = size;
    out.glyphs.assign(std::size_t{256} * size, 0);
    long worst = 0;  // how far the widest character reaches past the cell
    std::uint8_t worstCode = 0;
    long worstWidth = 0;
    bool worstByAdvance = false;
    for (unsigned c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        // NUL, space and the no-break space draw nothing in any font.
        if (c == 0 || c == 0x20 || c == 0xFF) {
            continue;
        }
        FT_UInt index = FT_Get_Char_Index(face.get(), cp437ToUnicode(code));
        for (const char32_t alike : cp437LookAlikes(code)) {
            if (index == 0 && alike != 0) {
                index = FT_Get_Char_Index(face.get(), alike);
            }
        }
        if (index == 0) {
            out.missing.push_back(code);
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        if (const FT_Error e = FT_Load_Glyph(face.get(), index, FT_LOAD_TARGET_MONO)) {
            error = "cannot draw " + glyphName(code) + ": " + freetypeReason(e);
            return std::nullopt;
        }
        // Every character drawn here has ink: an empty outline is as good as none (a damaged
        // font's glyph data, read as nothing).
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours == 0) {
            out.missing.push_back(code);
            continue;
        }
        if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
            if (const FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) {
                error = "cannot draw " + glyphName(code) + ": " + freetypeReason(e);
                return std::nullopt;
            }
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (bitmap.rows > 0 && bitmap.width > 0 && !mono &&
            bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            error = "cannot draw " + glyphName(code) +
                    ": its bitmap is in a form marquee does not read";
            return std::nullopt;
        }
        // The bitmap's box is rounded outwards: its ink is what has to fit.
        const auto lit = [&](unsigned r, unsigned x) {
            // A negative pitch keeps the rows bottom-up.
            const unsigned stored = bitmap.pitch >= 0 ? r : bitmap.rows - 1 - r;
            const unsigned char* row =
                bitmap.buffer + static_cast<std::ptrdiff_t>(stored) * std::abs(bitmap.pitch);
            return mono ? (row[x >> 3] & (0x80 >> (x & 7))) != 0 : row[x] >= 128;
        };
        long inkFirst = -1;
        long inkLast = -1;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            for (unsigned x = 0; x < bitmap.width; ++x) {
                if (lit(r, x)) {
                    inkFirst = inkFirst < 0 ? x : std::min<long>(inkFirst, x);
                    inkLast = std::max<long>(inkLast, x);
                }
            }
        }
        const long advance = (slot->advance.x + 32) >> 6;
        const long ink = inkFirst < 0 ? 0 : inkLast - inkFirst + 1;
        // How far past the cell it reaches: its advance past 8 pixels, or its ink past 8 by
        // more than the pixel that block and box-drawing characters overhang to join their
        // neighbours (that pixel is cut).
        const long excess = std::max(advance - kCellWidth, ink - (kCellWidth + 1));
        if (excess > worst) {
            worst = excess;
            worstCode = code;
            worstWidth = advance - kCellWidth >= ink - (kCellWidth + 1) ? advance : ink;
            worstByAdvance = advance - kCellWidth >= ink - (kCellWidth + 1);
        }
        if (worst > 0 || ink == 0) {
            continue;  // refused below, once the widest is known; or nothing to draw
        }
        // Centred in the cell by its advance, and moved in whole where its ink would reach
        // past a side.
        const long penLeft = (kCellWidth - std::max(advance, 0L)) / 2;
        const long inkLeft =
            std::clamp(penLeft + slot->bitmap_left + inkFirst, 0L, std::max(kCellWidth - ink, 0L));
        const long top = baseline - slot->bitmap_top;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const long row = top + static_cast<long>(r);
            if (row < 0 || row >= static_cast<long>(size)) {
                continue;  // ink above the ascender or below the descender is cut
            }
            std::uint8_t bits = 0;
            for (long x = 0; x < ink && x < kCellWidth - inkLeft; ++x) {
                if (lit(r, static_cast<unsigned>(inkFirst + x))) {
                    bits = static_cast<std::uint8_t>(bits | (0x80 >> (inkLeft + x)));
                }
            }
            out.glyphs[c * size + static_cast<std::size_t>(row)] = bits;
        }
    }
    if (worst > 0) {
        error = "the font is too wide for the show's 8-pixel cells at size " +
                std::to_string(size) + ": its widest character, " + glyphName(worstCode) + ", is " +
                std::to_string(worstWidth) + " pixels wide (by its " +
                (worstByAdvance ? "advance" : "ink") + ", at " + std::to_string(ppem) +
                " pixels to the em); a monospaced font, or a smaller size, fits";
        return std::nullopt;
    }
    if (out.missing.size() == 253) {
        error = "the font has none of code page 437's characters";
        return std::nullopt;
    }
    return out;
}

}  // namespace marquee
