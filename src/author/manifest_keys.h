// The keys a manifest takes besides the show image's fields: the files it names, each with the
// keys of its table form, and [palette]. The manifest reader takes these and no others, and
// `marquee help fields` documents them from this table, so the two cannot drift apart.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace marquee {

struct ManifestOption {
    std::string_view name;
    std::string_view meaning;
};

struct ManifestKey {
    std::string_view name;    // as written at the top level of the manifest
    std::string_view syntax;  // how it is written, for the reference
    bool file;                // a file name, or a table whose `file` key names one (for fonts,
                              // each of its numbers)
    std::string_view meaning;
    std::span<const ManifestOption> options;  // the table's keys (besides `file`)
};

namespace manifest_keys {

inline constexpr ManifestOption kPicture[] = {
    {"dither", "`true` dithers a truecolour picture as it is quantised (default `false`)."},
    {"fit",
     "how a picture that is not 320x200 comes to the screen, which the monitor shows at 4:3: "
     "`\"scale\"` stretches it to 320x200 whatever its shape, `\"crop\"` fills the screen at "
     "its shape and cuts off what overflows, `\"pad\"` shows all of it at its shape with black "
     "bars. Without a fit, such a picture is an error."},
};
inline constexpr ManifestOption kScript[] = {
    {"appendEnd",
     "`false` leaves out the [END] otherwise added to a script that has none (default "
     "`true`)."},
};
inline constexpr ManifestOption kTune[] = {
    {"track", "a MIDI file's track, from 1 (0-65535; 0, the default, lets marquee choose)."},
    {"channel", "a MIDI file's channel, 1-16 (0, the default, lets marquee choose)."},
};
inline constexpr ManifestOption kFont[] = {
    {"height", "the rows of each glyph of a raw font file (1-16); PSF and BDF fonts say theirs."},
    {"size",
     "a TrueType or OpenType font's height in pixels, 1-16 (default 16): the rows of each "
     "glyph. The font is drawn at the largest whole number of pixels to the em at which its "
     "ascender and descender, each rounded to whole pixels, fit in `size` rows; that line is "
     "centred in the cell (an odd spare row goes below it), with the baseline as many rows "
     "below its top as the ascender takes, and ink above the ascender or below the descender "
     "is cut. Each "
     "glyph is centred across the 8-pixel cell by its advance (moved in whole where its ink "
     "would reach past a side). A font is refused, and its widest character named, when any "
     "character of code page 437 it has is wider at that size than 8 pixels by its advance or "
     "9 by its ink (block and box-drawing characters overhang a pixel to join their "
     "neighbours; that pixel is cut): a monospaced font fits, a proportional one rarely does."},
};
inline constexpr ManifestOption kPalette[] = {
    {"keep",
     "palette entries a truecolour picture leaves alone, as an array of entries (0-255) and "
     "ranges (`\"128-159\"`): no picture pixel takes one, and each keeps its colour from "
     "`palette.from`, else from the default palette (the one `marquee new`'s picture has: 0-15 "
     "the text screen's 16 colours, 16-47 a gold ramp, 48-63 a wave of blues, 64-127 a sky, "
     "128-135 hills, 136-143 greys, the rest black), which a warning names. Without `keep`, a "
     "truecolour picture with a `palette.from` keeps the entries the script's colours and the "
     "cycling use; `keep = []` keeps none."},
    {"from",
     "where the kept entries take their colours from: an indexed picture (PNG, GIF, BMP, PCX, "
     "ILBM) or a show file, in the manifest's folder."},
};
inline constexpr ManifestOption kAbout[] = {
    {"title", "the show's title."},
    {"author", "who made it."},
    {"group", "the group or company it was made by or for."},
    {"date", "when it was made, as the author writes it (`\"1994-05\"`)."},
    {"source", "where it comes from: a disk, an archive, an address."},
    {"licence", "the terms it may be passed on under."},
    {"notes", "anything else a keeper of the show should know."},
};
}  // namespace manifest_keys

inline constexpr std::array<ManifestKey, 8> kManifestKeys = {{
    {"picture", "picture = \"FILE\"", true,
     "The picture: PNG (indexed kept exactly; truecolour or grey quantised to 256 colours), "
     "JPEG (baseline or progressive, colour or grey, turned upright as its Exif orientation "
     "says), GIF (its first frame), 8-bit BMP, PCX or ILBM/PBM; 320x200, or any size with a "
     "`fit`. It sets picturePalette and picturePixels; an ILBM's colour-cycling ranges set "
     "cycle channels 0, 1, and so on. A truecolour picture's colours go into the entries that "
     "[palette] leaves free.",
     manifest_keys::kPicture},
    {"script", "script = \"FILE\"", true,
     "The script (`marquee help script`), UTF-8. It sets scriptText.", manifest_keys::kScript},
    {"tune", "tune = \"FILE\"", true,
     "The tune: BASIC PLAY (`.play`, `.mml`), MIDI (`.mid`) or an event list (`.txt`, one "
     "`octave pitch articulation duration` a line). It sets tuneHeader and tuneEvents; [M 1] "
     "in the script or `musicOn = 1` plays it.",
     manifest_keys::kTune},
    {"textScreen",
     "textScreen = \"FILE\"",
     true,
     "The DOS screen the show starts from, before its text-screen effect, as `--text-screen` "
     "takes it: ANSI art (`.ans`: code page 437 text with ANSI colour and cursor sequences) or "
     "a raw screen (exactly 4000 bytes of character and attribute pairs). `run`, `render`, `pack`, "
     "`run --watch` and the web page start from it, and `unpack` writes it back; "
     "`--text-screen` on the command line wins. It is not part of the show image.",
     {}},
    {"fonts", "[fonts] N = \"FILE\"", true,
     "The show's own font for font number N, 3-7: PSF1, PSF2 (also gzip-compressed, "
     "as Debian's `.psf.gz` console fonts are), BDF, raw glyphs with a `height`, or a "
     "TrueType or OpenType font (`.ttf`, `.otf`; a `.ttc` collection's first font) drawn by "
     "FreeType `size` rows high, one bit a pixel, without smoothing. Each character of code "
     "page 437 is taken from the font by its Unicode code point; those a TrueType or OpenType "
     "font lacks stay blank, and one warning lists them. "
     "It fills slot N - 3 of customFonts and sets the "
     "font's fontRomSelect entry to 0 and its fontHeights entry to the font's height. Each "
     "N takes a file name or a table.",
     manifest_keys::kFont},
    {"palette", "[palette] keep = [...], from = \"FILE\"", false,
     "What a truecolour picture leaves of the palette, so that the script's colours and the "
     "cycling keep theirs. An indexed picture keeps its own palette, and [palette] changes "
     "nothing.",
     manifest_keys::kPalette},
    {"about", "[about] title = \"TEXT\", ...", false,
     "What the show is, for those who keep it: text fields that `marquee info` reports and "
     "every export with room for text carries (PNG text, the GIF's comment, the MP4's and "
     "MKV's tags, the web page's title and meta). They are not part of the show image; a raw "
     "show file takes them from a sidecar `NAME.toml` beside it.",
     manifest_keys::kAbout},
    {"title", "title = \"TEXT\"", false,
     "The show's name, for people: the title of the web page `pack --web` makes and the label "
     "of its picture for screen readers (default: the name of the manifest's folder). One line "
     "of at most 200 characters. It is not part of the show image.",
     {}},
}};

inline const ManifestKey* findManifestKey(std::string_view name) {
    for (const ManifestKey& k : kManifestKeys) {
        if (k.name == name) {
            return &k;
        }
    }
    return nullptr;
}

}  // namespace marquee
