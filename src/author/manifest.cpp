#include "author/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "author/about_table.h"
#include "author/check.h"
#include "author/cp437.h"
#include "author/default_palette.h"
#include "author/event_list.h"
#include "author/fields.h"
#include "author/font_file.h"
#include "author/manifest_keys.h"
#include "author/palette_use.h"
#include "author/picture.h"
#include "author/psf.h"
#include "author/text_screen.h"
#include "author/tune_import.h"
#include "author/utf8.h"
#include "files/png_writer.h"
#include "layout/dac.h"
#include "scroll/script_reader.h"

namespace marquee {
namespace {

SourcePos posOf(const toml::node& n) {
    const auto& s = n.source().begin;
    return {static_cast<unsigned>(s.line), static_cast<unsigned>(s.column)};
}

// "picture, script, tune, textScreen, fonts, palette or title".
std::string manifestKeyList() {
    std::string out;
    for (std::size_t i = 0; i < kManifestKeys.size(); ++i) {
        out += (i == 0                          ? ""
                : i + 1 == kManifestKeys.size() ? " or "
                                                : ", ") +
               std::string(kManifestKeys[i].name);
    }
    return out;
}

// A control character (C0, DEL or C1) in a file name, and which of the name's characters it
// is, from 0. The system reads a name only up to a NUL, so "scr\u0000ipt.txt" would read
// "scr"; the others are refused too: no author means them, and they garble every message.
struct ControlCharacter {
    char32_t code;
    std::size_t index;
};
std::optional<ControlCharacter> controlCharacterIn(std::string_view name) {
    std::size_t index = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if ((b & 0xC0) == 0x80) {
            continue;  // inside a character
        }
        if (b < 0x20 || b == 0x7F) {
            return ControlCharacter{b, index};
        }
        if (b == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return ControlCharacter{next, index};
            }
        }
        ++index;
    }
    return std::nullopt;
}

// U+0000: the form the manual and the Unicode charts give.
std::string codePointName(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The name as a TOML basic string, control characters escaped, for the author to find.
std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        char32_t c = 0x100;
        if (b < 0x20 || b == 0x7F) {
            c = b;
        } else if (b == 0xC2 && i + 1 < name.size() &&
                   static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            c = static_cast<unsigned char>(name[++i]);
        }
        if (c != 0x100) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += name[i];
        } else {
            out += name[i];
        }
    }
    return out + "\"";
}

// Where the `index`-th character of a TOML string stands in the manifest, the string's
// opening quote being at `start`: escapes count as the one character they stand for. The
// string's own place when the text there is no string.
SourcePos placeInString(std::string_view source, SourcePos start, std::size_t index) {
    // Lines end at LF, columns count characters, from 1, as the parser counts them.
    std::size_t at = 0;
    for (unsigned line = 1; line < start.line && at < source.size(); ++at) {
        if (source[at] == '\n') {
            ++line;
        }
    }
    const auto isContinuation = [&](std::size_t i) {
        return i < source.size() && (static_cast<unsigned char>(source[i]) & 0xC0) == 0x80;
    };
    for (unsigned column = 1; column < start.column && at < source.size(); ++column) {
        do {
            ++at;
        } while (isContinuation(at));
    }
    if (at >= source.size() || (source[at] != '"' && source[at] != '\'')) {
        return start;
    }
    const char quote = source[at];
    const bool triple = source.substr(at, 3) == std::string(3, quote);
    SourcePos pos = start;
    // Moves past one source character, keeping the line and column.
    const auto step = [&] {
        if (source[at] == '\n') {
            ++pos.line;
            pos.column = 1;
        } else {
            ++pos.column;
        }
        do {
            ++at;
        } while (isContinuation(at));
    };
    for (int i = 0; i < (triple ? 3 : 1); ++i) {
        step();
    }
    // A multi-line string drops the line break straight after its opening quotes.
    if (triple && source.substr(at, 2) == "\r\n") {
        step();
        step();
    } else if (triple && at < source.size() && source[at] == '\n') {
        step();
    }
    for (std::size_t seen = 0; at < source.size();) {
        if (quote == '"' && source[at] == '\\' && at + 1 < source.size()) {
            const char kind = source[at + 1];
            if (triple && (kind == ' ' || kind == '\t' || kind == '\r' || kind == '\n')) {
                // A backslash at a line's end: it and the white space after it are nothing.
                step();
                while (at < source.size() && std::strchr(" \t\r\n", source[at]) != nullptr) {
                    step();
                }
                continue;
            }
            if (seen == index) {
                return pos;
            }
            const std::size_t length = kind == 'u' ? 6 : kind == 'U' ? 10 : kind == 'x' ? 4 : 2;
            for (std::size_t k = 0; k < length && at < source.size(); ++k) {
                step();
            }
            ++seen;
            continue;
        }
        if (seen == index) {
            return pos;
        }
        step();
        ++seen;
    }
    return start;
}

// A whole number from lo to hi: a TOML integer, or a float that is exactly one. The float is
// compared before it is converted, since one beyond the integer's range has no integer value.
std::optional<std::int64_t> wholeNumber(const toml::node& n, std::int64_t lo, std::int64_t hi) {
    if (const auto* i = n.as_integer()) {
        const std::int64_t v = i->get();
        if (v >= lo && v <= hi) {
            return v;
        }
        return std::nullopt;
    }
    if (const auto* f = n.as_floating_point()) {
        const double d = f->get();
        // isfinite comes first, so NaN and the infinities are refused before the range matters.
        // With bounds 1 to 16, 16.0 gives 16, while 16.5 fails the trunc test and 17.0 the upper
        // bound.
        if (std::isfinite(d) && d == std::trunc(d) && d >= static_cast<double>(lo) &&
            d <= static_cast<double>(hi)) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

// The [palette] table: the entries a truecolour picture leaves alone, and where their colours
// come from.
struct PaletteSettings {
    // Set as soon as the manifest has a palette key, even one that is not a table. Besides giving
    // warnings a position, it tells picture() and finishPicture() that palette settings were
    // given.
    const toml::node* node = nullptr;
    const toml::node* keepNode = nullptr;  // null: not given
    // The bits alone cannot tell an empty list from an absent one. With keepNode set and no bit
    // on, the author asked to keep nothing; with keepNode null, finishPicture() picks the entries
    // itself.
    std::bitset<256> keep;
    const toml::node* fromNode = nullptr;
    // Stays empty when the value is not a string or is empty, so referencePalette() tests this as
    // well as fromNode.
    std::string from;
};

// A palette entry, or a range of them: 32, "128-159".
bool parseEntries(const toml::node& n, std::bitset<256>& out) {
    if (const auto v = wholeNumber(n, 0, 255)) {
        out.set(static_cast<std::size_t>(*v));
        return true;
    }
    const auto* str = n.as_string();
    if (!str) {
        return false;
    }
    const std::string& text = str->get();
    unsigned first = 0;
    unsigned last = 0;
    char dash = 0;
    int used = 0;
    // %n stores how many characters were read and does not count towards the result, so a full
    // match gives 3. "128-159" gives 128, '-', 159 and used = 7, the whole length. With "128-159x"
    // used is still 7 against a size of 8, which is how trailing text is caught. The blanks in the
    // format let spaces stand around the numbers.
    const int got = std::sscanf(text.c_str(), " %u %c %u %n", &first, &dash, &last, &used);
    if (got == 3 && dash == '-' && static_cast<std::size_t>(used) == text.size() && first <= last &&
        last <= 255) {
        for (unsigned e = first; e <= last; ++e) {
            out.set(e);
        }
        return true;
    }
    used = 0;
    // A single number in quotes, such as "32", ends the first scan after one value and is taken
    // here. A refused range does not slip through as its first number: for "128-300" this scan
    // stops at the dash with used = 3, short of the 7 characters.
    if (std::sscanf(text.c_str(), " %u %n", &first, &used) == 1 &&
        static_cast<std::size_t>(used) == text.size() && first <= 255) {
        out.set(first);
        return true;
    }
    return false;
}

struct Builder {
    const std::string& manifestName;
    std::string_view manifestText;  // for places inside its strings
    const FileReader& read;
    BuildResult& result;
    ShowImage& image;
    const BuildOptions& build;

    // A truecolour picture waits here until the script and the fields are in: which entries it
    // must leave alone depends on them.
    std::optional<DecodedImage> pendingPicture = {};
    PictureOptions pendingOptions = {};
    std::string picturePath = {};
    const toml::node* pictureNode = nullptr;
    bool pictureIndexed = false;
    PaletteSettings palette = {};

    // Differs from error() only in the flag it stores: false leaves the build free to go on and
    // still deliver an image.
    void warning(const toml::node& at, std::string message) {
        const SourcePos p = posOf(at);
        result.diagnostics.push_back({manifestName, p.line, p.column, false, std::move(message)});
    }

    // The script file's length in the image and its line breaks, for keeping them.
    std::size_t scriptBytes = 0;
    std::vector<std::uint16_t> lineBreaks = {};

    void error(const toml::node& at, std::string message) {
        const SourcePos p = posOf(at);
        result.diagnostics.push_back({manifestName, p.line, p.column, true, std::move(message)});
    }

    // A file entry: "path" or { file = "path", ... } with the options `options` names. An
    // empty path, an unknown option or a misspelt one is an error, as an unknown top-level
    // key is: a mistyped `dithr` would otherwise be a silently different show.
    const toml::table* fileEntry(const std::string& key, const toml::node& node, std::string& path,
                                 std::string_view manifestKey) {
        const std::span<const ManifestOption> options = findManifestKey(manifestKey)->options;
        const toml::table* table = nullptr;
        bool unknown = false;
        if (auto s = node.as_string()) {
            path = s->get();
        } else if (auto t = node.as_table(); t && (*t)["file"].as_string()) {
            path = (*t)["file"].as_string()->get();
            table = t;
            for (const auto& [k, v] : *t) {
                const std::string_view name = k.str();
                if (name == "file" ||
                    std::any_of(options.begin(), options.end(),
                                [name](const ManifestOption& o) { return o.name == name; })) {
                    continue;
                }
                std::string known = "file";
                for (const ManifestOption& o : options) {
                    known += ", " + std::string(o.name);
                }
                error(v, key + ": unknown key '" + std::string(name) + "' (" + key + " takes " +
                             known + ")");
                unknown = true;
            }
        } else {
            error(node, key + ": give a file name, or a table with a file key");
            return nullptr;
        }
        if (unknown) {
            path.clear();
        } else if (path.empty()) {
            error(node, key + ": the file name is empty");
        }
        return table;
    }

    bool load(const toml::node& node, const std::string& key, const std::string& path,
              std::vector<std::uint8_t>& bytes) {
        if (const auto control = controlCharacterIn(path)) {
            // The name's own string: the node itself, or the file key of its table.
            const toml::node* name = &node;
            if (const auto* t = node.as_table(); t && t->get("file")) {
                name = t->get("file");
            }
            const SourcePos p = placeInString(manifestText, posOf(*name), control->index);
            result.diagnostics.push_back(
                {manifestName, p.line, p.column, true,
                 key + ": the file name " + quotedName(path) + " holds " +
                     codePointName(control->code) +
                     ", a control character, which no file name may hold"});
            return false;
        }
        result.inputs.push_back(path);
        std::string why;
        if (!read(path, bytes, why)) {
            error(node, key + ": " + why);
            return false;
        }
        return true;
    }

    // Gives the fallback both for a missing option and for one of the wrong type. The second also
    // records an error, so the fallback only lets the caller carry on looking for more problems
    // and does not end up in a finished show.
    bool flag(const toml::table* t, const char* name, bool fallback, const std::string& key) {
        if (!t || !t->contains(name)) {
            return fallback;
        }
        if (auto b = (*t)[name].as_boolean()) {
            return b->get();
        }
        error(*t->get(name), key + "." + name + " must be true or false");
        return fallback;
    }

    void picture(const toml::node& node) {
        std::string path;
        const toml::table* t = fileEntry("picture", node, path, "picture");
        PictureOptions options;
        options.dither = flag(t, "dither", false, "picture");
        bool fitGiven = false;
        if (t && t->contains("fit")) {
            const toml::node& f = *t->get("fit");
            const auto* name = f.as_string();
            const std::string v = name ? name->get() : std::string();
            if (v == "scale" || v == "crop" || v == "pad") {
                options.fit = v == "scale"  ? PictureFit::scale
                              : v == "crop" ? PictureFit::crop
                                            : PictureFit::pad;
                fitGiven = true;
            } else {
                error(f,
                      "picture.fit must be \"scale\" (stretched to 320x200), \"crop\" (the "
                      "screen filled, the overflow cut off) or \"pad\" (all of it, with black "
                      "bars)");
                return;
            }
        }
        std::vector<std::uint8_t> bytes;
        if (path.empty() || !load(node, "picture", path, bytes)) {
            return;
        }
        std::string why;
        std::optional<DecodedImage> decoded = decodePicture(bytes, why);
        if (!decoded) {
            result.diagnostics.push_back({path, 0, 0, true, why});
            return;
        }
        if (!fitGiven && (decoded->width != kPictureWidth || decoded->height != kPictureHeight)) {
            // Said where the author can change it: the manifest's line, and the option.
            error(node, "picture: " + path + " is " + std::to_string(decoded->width) + "x" +
                            std::to_string(decoded->height) +
                            ", a show picture 320x200; give it a fit: picture = { file = \"" +
                            path +
                            "\", fit = \"crop\" } fills the screen and cuts off what "
                            "overflows, \"pad\" shows all of it with black bars, \"scale\" "
                            "stretches it");
            return;
        }
        if (!fitPicture(*decoded, options.fit, why)) {
            result.diagnostics.push_back({path, 0, 0, true, why});
            return;
        }
        if (!decoded->indexed) {
            pendingPicture = std::move(decoded);
            pendingOptions = options;
            picturePath = path;
            pictureNode = &node;
            return;
        }
        auto pic = toShowPicture(std::move(*decoded), options, why);
        if (!pic) {
            result.diagnostics.push_back({path, 0, 0, true, why});
            return;
        }
        picturePath = path;
        pictureIndexed = true;
        std::memcpy(image.picturePalette, pic->palette.data(), 768);
        std::memcpy(image.picturePixels, pic->pixels.data(), sizeof image.picturePixels);
        if (pic->cycles.size() > kCycleChannels) {
            result.diagnostics.push_back(
                {path, 0, 0, false,
                 std::to_string(pic->cycles.size()) +
                     " colour-cycling ranges; the show has 16 channels, the rest are left out"});
        }
        for (std::size_t c = 0; c < pic->cycles.size() && c < kCycleChannels; ++c) {
            image.cycleFirst[c] = pic->cycles[c].first;
            image.cycleLast[c] = pic->cycles[c].last;
            image.cycleDelay[c] = pic->cycles[c].delay;
            image.cycleMode[c] = pic->cycles[c].down ? 1 : 0;
        }
    }

    void paletteTable(const toml::node& node) {
        palette.node = &node;
        const toml::table* t = node.as_table();
        if (!t) {
            error(node,
                  "palette must be a table: palette.keep = [32, \"128-159\"], palette.from = "
                  "\"file\"");
            return;
        }
        for (const auto& [k, v] : *t) {
            const std::string_view key = k.str();
            if (key == "keep") {
                palette.keepNode = &v;
                const toml::array* a = v.as_array();
                if (!a) {
                    error(v,
                          "palette.keep must be an array of entries (0-255) and ranges "
                          "(\"128-159\")");
                    continue;
                }
                for (const toml::node& e : *a) {
                    if (!parseEntries(e, palette.keep)) {
                        error(e,
                              "palette.keep: an entry is a number from 0 to 255, a range a "
                              "string such as \"128-159\" (the lower entry first)");
                    }
                }
            } else if (key == "from") {
                palette.fromNode = &v;
                const auto* str = v.as_string();
                if (!str || str->get().empty()) {
                    error(v, "palette.from must name an indexed picture or a show file");
                    continue;
                }
                palette.from = str->get();
            } else {
                std::string known;
                for (const ManifestOption& o : manifest_keys::kPalette) {
                    known += (known.empty() ? "" : ", ") + std::string(o.name);
                }
                error(v, "palette: unknown key '" + std::string(key) + "' (palette takes " + known +
                             ")");
            }
        }
    }

    bool fromGiven() const { return palette.fromNode && !palette.from.empty(); }

    // The colours of palette.from; false, with an error at its key, when it cannot give any.
    bool fromPalette(std::array<std::uint8_t, 768>& out) {
        std::vector<std::uint8_t> bytes;
        if (!load(*palette.fromNode, "palette.from", palette.from, bytes)) {
            return false;
        }
        std::string why;
        const auto decoded = decodePicture(bytes, why);
        // A show image has no signature: it is one by its size, when no picture reads.
        if (!decoded && bytes.size() == kShowImageBytes) {
            std::memcpy(out.data(), bytes.data() + offsetof(ShowImage, picturePalette), 768);
            return true;
        }
        if (!decoded || !decoded->indexed) {
            error(*palette.fromNode,
                  "palette.from: " + palette.from + " " +
                      (decoded ? "has no palette of its own (a truecolour picture)" : why) +
                      "; name an indexed picture (PNG, GIF, BMP, PCX, ILBM) or a show file");
            return false;
        }
        for (std::size_t i = 0; i < 768; ++i) {
            out[i] = dacFrom8(decoded->palette8[i]);
        }
        return true;
    }

    // Kept entries that end black show text or cycling in black: said, for an entry left
    // unset in the palette it comes from looks just so. Entry 0 is the screen's own black.
    void warnBlackKept(const toml::node& at, const std::bitset<256>& kept,
                       const std::array<std::uint8_t, 768>& colours, const std::string& source) {
        std::bitset<256> black;
        for (std::size_t e = 1; e < 256; ++e) {
            if (kept[e] && colours[e * 3] == 0 && colours[e * 3 + 1] == 0 &&
                colours[e * 3 + 2] == 0) {
                black.set(e);
            }
        }
        if (black.any()) {
            const bool one = black.count() == 1;
            warning(at, "palette.keep: " + std::string(one ? "entry " : "entries ") +
                            formatEntries(black) + (one ? " ends" : " end") + " black, as " +
                            source + (one ? " has it" : " has them") +
                            ": text or cycling in it shows black");
        }
    }

    // An indexed picture keeps its own palette, so [palette] changes nothing: said, unless
    // palette.from agrees with it on every kept entry (the starter's copy of its own palette).
    void judgeIndexedPalette() {
        std::array<std::uint8_t, 768> from{};
        if (fromGiven()) {
            if (!fromPalette(from)) {
                return;
            }
            bool same = palette.keepNode != nullptr;
            for (std::size_t e = 0; e < 256 && same; ++e) {
                same = !palette.keep[e] ||
                       std::memcmp(from.data() + e * 3, image.picturePalette + e * 3, 3) == 0;
            }
            if (same) {
                return;
            }
        }
        warning(*palette.node, "palette: " + picturePath +
                                   " is indexed: its own palette is used as it is, and "
                                   "palette.keep and palette.from change nothing");
    }

    // The truecolour picture, quantised into the entries the script and the cycling leave free.
    void finishPicture(const toml::table& root) {
        if (!pendingPicture) {
            if (palette.node && pictureIndexed) {
                judgeIndexedPalette();
            } else if (palette.node && !root.contains("picture")) {
                warning(*palette.node,
                        "palette: there is no picture to quantise, so it changes "
                        "nothing");
            }
            return;
        }
        // The kept entries' colours come from what the manifest names, or from marquee's own
        // default: never from whatever show happens to lie beside it, so the same files always
        // build the same show.
        KeptEntries& keep = pendingOptions.keep;
        const bool fromFile = fromGiven();
        if (fromFile) {
            if (!fromPalette(keep.colours)) {
                return;
            }
        } else {
            keep.colours = defaultPalette();
        }
        const std::string source = fromFile ? palette.from : "the default palette";
        if (palette.keepNode) {
            keep.entries = palette.keep;
            if (keep.entries.any() && !fromFile) {
                const bool one = keep.entries.count() == 1;
                warning(*palette.keepNode,
                        "palette.keep: " + std::string(one ? "entry " : "entries ") +
                            formatEntries(keep.entries) +
                            (one ? " takes its colour" : " take their colours") +
                            " from the default palette, as there is no palette.from (" +
                            kDefaultPaletteLayout +
                            "); palette.from names an indexed picture or a show file to take "
                            "them from instead");
            }
            warnBlackKept(*palette.keepNode, keep.entries, keep.colours, source);
        } else if (!fromFile) {
            // Nothing to keep them from: say what the author is about to lose.
            const std::bitset<256> used = paletteEntriesInUse(image);
            if (used.any()) {
                warning(*pictureNode,
                        "picture: " + picturePath +
                            " is truecolour and takes all 256 palette entries, " +
                            formatEntries(used) +
                            " among them, which the script's colours and the cycling use: they "
                            "show picture colours now; keep them with palette.keep, their "
                            "colours from palette.from (an indexed picture or a show file)");
            }
        } else {
            keep.entries = paletteEntriesInUse(image);
            if (keep.entries.any()) {
                warning(*pictureNode,
                        "picture: " + picturePath + " is truecolour: palette entries " +
                            formatEntries(keep.entries) +
                            ", which the script's colours and the cycling use, keep their colours "
                            "from " +
                            source + ", and the picture's colours take the other " +
                            std::to_string(256 - keep.entries.count()) +
                            "; name the entries to keep in palette.keep (palette.keep = [] for "
                            "none)");
                warnBlackKept(*pictureNode, keep.entries, keep.colours, source);
            }
        }
        std::string why;
        auto pic = toShowPicture(std::move(*pendingPicture), pendingOptions, why);
        pendingPicture.reset();
        if (!pic) {
            error(palette.keepNode ? *palette.keepNode : *pictureNode, why);
            return;
        }
        // Fields the manifest names win over the picture file, as everywhere.
        if (!root.contains("picturePalette")) {
            std::memcpy(image.picturePalette, pic->palette.data(), 768);
        }
        if (!root.contains("picturePixels")) {
            std::memcpy(image.picturePixels, pic->pixels.data(), sizeof image.picturePixels);
        }
    }

    void script(const toml::node& node) {
        std::string path;
        const toml::table* t = fileEntry("script", node, path, "script");
        std::vector<std::uint8_t> bytes;
        if (path.empty() || !load(node, "script", path, bytes)) {
            return;
        }
        ScriptText text = convertScript(bytes, path, flag(t, "appendEnd", true, "script"));
        result.diagnostics.insert(result.diagnostics.end(), text.diagnostics.begin(),
                                  text.diagnostics.end());
        if (hasErrors(text.diagnostics)) {
            return;
        }
        if (const auto end = findEndMarker(text.bytes); end && *end + 5 < text.bytes.size()) {
            const SourcePos after = text.positions[*end + 5];
            result.diagnostics.push_back({path, after.line, after.column, false,
                                          "the text after the end marker [END] is never shown"});
        }
        std::memset(image.scriptText, 0, kScriptBytes);
        std::copy(text.bytes.begin(), text.bytes.end(), image.scriptText);
        scriptBytes = text.bytes.size();
        lineBreaks = std::move(text.lineBreaks);
        result.scriptFile = path;
        result.scriptPositions = std::move(text.positions);
    }

    void tune(const toml::node& node) {
        std::string path;
        const toml::table* t = fileEntry("tune", node, path, "tune");
        // A MIDI tune may name its track (from 1) and channel (1-16); 0 lets the reader choose.
        MidiSelection selection;
        bool usable = !path.empty();
        if (t) {
            for (const char* key : {"track", "channel"}) {
                if (!t->contains(key)) {
                    continue;
                }
                const auto v =
                    wholeNumber(*t->get(key), 0, std::string_view(key) == "track" ? 65535 : 16);
                if (!v) {
                    error(*t->get(key), std::string("tune.") + key + " must be a whole number " +
                                            (std::string_view(key) == "track" ? "from 0 to 65535"
                                                                              : "from 0 to 16"));
                    usable = false;
                    continue;
                }
                (std::string_view(key) == "track" ? selection.track : selection.channel) =
                    static_cast<unsigned>(*v);
            }
        }
        std::vector<std::uint8_t> bytes;
        if (!usable || !load(node, "tune", path, bytes)) {
            return;
        }
        const auto format = tuneFormatFor(path, bytes);
        if (!format) {
            result.diagnostics.push_back(
                {path, 0, 0, true,
                 "unknown kind of tune: name it .play or .mml (BASIC PLAY), "
                 ".mid (MIDI) or .txt (event list)"});
            return;
        }
        const TuneImport imported = readTune(bytes, *format, selection);
        for (const auto& w : imported.warnings) {
            result.diagnostics.push_back({path, w.line, w.column, false, w.message});
        }
        for (const auto& e : imported.errors) {
            result.diagnostics.push_back({path, e.line, e.column, true, e.message});
        }
        if (!imported.errors.empty()) {
            return;
        }
        std::memset(image.tuneEvents, 0, sizeof image.tuneEvents);
        for (std::size_t i = 0; i < imported.events.size() && i < kTuneCapacity; ++i) {
            const auto& e = imported.events[i];
            setTuneEvent(image, i, TuneEvent{e.octave, e.pitch, e.articulation, e.duration});
        }
        image.setTuneHeaderCount(
            static_cast<std::uint16_t>(std::min(imported.events.size(), kTuneCapacity)));
    }

    // One line of text, for the page's title and its picture's label.
    void title(const toml::node& node) {
        const auto* text = node.as_string();
        if (!text) {
            error(node, "title: not a string (write title = \"My show\")");
            return;
        }
        const std::string& t = text->get();
        std::size_t characters = 0;
        for (const char c : t) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) {
                error(node, "title: one line of text, without control characters");
                return;
            }
            characters += (u & 0xC0) != 0x80;
        }
        if (characters == 0 || characters > 200) {
            error(node, "title: " + std::to_string(characters) +
                            " characters, where it takes 1 to 200");
            return;
        }
        result.title = t;
    }

    void textScreen(const toml::node& node) {
        std::string path;
        fileEntry("textScreen", node, path, "textScreen");
        std::vector<std::uint8_t> bytes;
        if (path.empty() || !load(node, "textScreen", path, bytes)) {
            return;
        }
        TextScreenResult r = readTextScreen(bytes);
        if (!r.ok) {
            error(node, "textScreen: " + path + ": " + r.error);
            return;
        }
        result.textScreen = r.screen;
        result.textScreenFile = path;
        result.textScreenBytes = std::move(bytes);
    }

    void fonts(const toml::node& node) {
        const toml::table* t = node.as_table();
        if (!t) {
            error(node, "fonts must be a table of font numbers 3-7");
            return;
        }
        for (const auto& [k, v] : *t) {
            const std::string key(k.str());
            if (findField(key) || findManifestKey(key)) {
                // In TOML every key after a [table] line belongs to that table.
                error(v, "fonts." + key + ": '" + key +
                             "' stands under [fonts]; move it above the [fonts] line");
                continue;
            }
            if (key.size() != 1 || key[0] < '3' || key[0] > '7') {
                error(v, "fonts." + key + ": custom fonts are font numbers 3-7");
                continue;
            }
            const unsigned f = static_cast<unsigned>(key[0] - '0');
            std::string path;
            const toml::table* opts = fileEntry("fonts." + key, v, path, "fonts");
            if (path.empty()) {
                continue;
            }
            unsigned given[2] = {0, 0};  // height, size
            bool usable = true;
            for (unsigned i = 0; i < 2 && opts; ++i) {
                const char* const name = i == 0 ? "height" : "size";
                if (!opts->contains(name)) {
                    continue;
                }
                const auto h = wholeNumber(*opts->get(name), 1, 16);
                if (!h) {
                    error(*opts->get(name), "fonts." + key + "." + name + " must be 1-16");
                    usable = false;
                    continue;
                }
                given[i] = static_cast<unsigned>(*h);
            }
            std::vector<std::uint8_t> bytes;
            if (!usable || !load(v, "fonts." + key, path, bytes)) {
                continue;
            }
            // `height` is a raw font's, `size` a TrueType or OpenType font's: the other kinds
            // say their height themselves.
            const bool outline = isOutlineFont(bytes);
            if (given[outline ? 0 : 1] != 0) {
                const char* const name = outline ? "height" : "size";
                error(*opts->get(name),
                      "fonts." + key + "." + name + ": " + path + " is " +
                          (outline ? "a TrueType or OpenType font: give its `size`"
                                   : "no TrueType or OpenType font, and only those take a size"));
                continue;
            }
            const unsigned rows = outline ? (given[1] != 0 ? given[1] : 16) : given[0];
            std::string why;
            auto font =
                outline ? readOutlineFont(bytes, rows, why) : readFontFile(bytes, rows, why);
            if (!font) {
                // At its key: the file has no line to point at, the manifest does.
                error(v, "fonts." + key + ": " + path + ": " + why);
                continue;
            }
            if (outline && !font->missing.empty()) {
                // Once for the font, not once for each character.
                std::string list;
                for (const std::uint8_t c : font->missing) {
                    list += list.empty() ? "" : " ";
                    appendUtf8(list, cp437ToUnicode(c));
                }
                warning(v, "fonts." + key + ": " + path + " has no glyph, or an empty one, for " +
                               std::to_string(font->missing.size()) + " of code page 437's " +
                               "characters, which stay blank: " + list);
            }
            // The characters the font lacks are blank; the lint names those the script draws.
            std::uint8_t* slot = image.customFonts + (f - 3) * kCustomFontSlotBytes;
            std::memset(slot, 0, kCustomFontSlotBytes);
            std::memcpy(slot, font->glyphs.data(), font->glyphs.size());
            image.fontRomSelect[f].set(0);
            image.fontHeights[f].set(static_cast<std::uint16_t>(font->height));
        }
    }

    // Writes one manifest key into the image, with the type, count and limits from its FieldInfo.
    // Only TOML integers are taken, so 16.0, which wholeNumber() would accept for an option, is an
    // error here.
    void field(const FieldInfo& f, const toml::node& node) {
        const std::string name(f.name);
        auto one = [&](const toml::node& n, std::size_t i) {
            const auto* v = n.as_integer();
            if (!v) {
                error(n, name + ": expected a whole number");
                return;
            }
            const std::int64_t value = v->get();
            // Checked at 64 bits before the cast to long and the write, so a large value is
            // reported instead of being cut down to one that fits.
            if (value < f.minValue() || value > f.maxValue()) {
                error(n, name + ": " + std::to_string(value) + " does not fit the field (" +
                             std::to_string(f.minValue()) + "-" + std::to_string(f.maxValue()) +
                             ")");
                return;
            }
            writeField(image.bytes(), f, i, static_cast<long>(value));
        };
        if (!f.array) {
            one(node, 0);
            return;
        }
        const toml::array* a = node.as_array();
        if (!a) {
            error(node, name + ": expected an array of " + std::to_string(f.count) + " numbers");
            return;
        }
        // The count must match exactly, as a short array would leave it unclear what the remaining
        // elements should hold. It also guarantees that a->get(i) finds an element for each i
        // below.
        if (a->size() != f.count) {
            error(node, name + ": expected " + std::to_string(f.count) + " numbers, found " +
                            std::to_string(a->size()));
            return;
        }
        for (std::size_t i = 0; i < f.count; ++i) {
            one(*a->get(i), i);
        }
    }
};

}  // namespace

BuildResult buildShow(std::span<const std::uint8_t> manifest, const std::string& manifestName,
                      const FileReader& read, const BuildOptions& options) {
    BuildResult result;
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    toml::table root;
    try {
        root = toml::parse(
            std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
            manifestName);
    } catch (const toml::parse_error& e) {
        const auto& b = e.source().begin;
        result.diagnostics.push_back({manifestName, static_cast<unsigned>(b.line),
                                      static_cast<unsigned>(b.column), true,
                                      std::string(e.description())});
        return result;
    }
    Builder b{manifestName,
              std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
              read,
              result,
              *image,
              options};
    for (const auto& [k, v] : root) {
        result.keys[std::string(k.str())] = posOf(v);
    }
    // Files first, then the fields the manifest names, which win over what the files set.
    if (auto* n = root.get("palette")) {
        b.paletteTable(*n);
    }
    if (auto* n = root.get("picture")) {
        b.picture(*n);
    }
    if (auto* n = root.get("fonts")) {
        b.fonts(*n);
    }
    if (auto* n = root.get("script")) {
        b.script(*n);
    }
    if (auto* n = root.get("tune")) {
        b.tune(*n);
    }
    if (auto* n = root.get("textScreen")) {
        b.textScreen(*n);
    }
    if (auto* n = root.get("title")) {
        b.title(*n);
    }
    for (const auto& [k, v] : root) {
        const std::string key(k.str());
        if (key == "about") {
            result.about = readAboutTable(v, manifestName, result.diagnostics);
            continue;
        }
        if (findManifestKey(key)) {
            continue;
        }
        if (const FieldInfo* f = findField(key)) {
            b.field(*f, v);
        } else {
            b.error(v,
                    "unknown key '" + key + "': not a field of the show, nor " + manifestKeyList());
        }
    }
    if (!hasErrors(result.diagnostics)) {
        b.finishPicture(root);
    }
    if (hasErrors(result.diagnostics)) {
        return result;
    }
    // The line breaks go past the end marker, where the show never reads, once the fields are
    // in: only where the marker, read over the image's own tables, ends within the text, and
    // not over a script the manifest gives byte by byte.
    if (!b.lineBreaks.empty() && !root.contains("scriptText")) {
        const auto end = findEndMarker(*image);
        if (end && *end + 5 <= b.scriptBytes) {
            storeLineBreaks(image->scriptText, b.scriptBytes, b.lineBreaks);
        }
    }
    // A show without a script of its own draws nothing: an empty script, which ends at once.
    if (!root.contains("script") && !root.contains("scriptText")) {
        std::memcpy(image->scriptText, "[END]", 5);
    }
    if (options.check) {
        const auto found = checkShow(*image, manifestName, &result);
        result.diagnostics.insert(result.diagnostics.end(), found.begin(), found.end());
        if (hasErrors(found) && !options.allowInvalid) {
            return result;
        }
    }
    result.image = std::move(image);
    return result;
}

namespace {

bool allZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

std::map<std::string, std::vector<std::uint8_t>> unpackShow(
    const ShowImage& s, std::span<const std::uint8_t> textScreenFile) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::string head = "# A marquee show. Build it with: marquee build show.toml\n";
    if (!textScreenFile.empty()) {
        // Named for what it is: a raw dump of the screen is no ANSI art.
        const bool raw = readTextScreen(textScreenFile).ok &&
                         textScreenFile.size() == kTextScreenPairs * 2 && textScreenFile[0] != 0x1B;
        const std::string name = raw ? "screen.bin" : "screen.ans";
        files[name].assign(textScreenFile.begin(), textScreenFile.end());
        head += "textScreen = \"" + name + "\"\n";
    }
    std::string fontTable;
    files["picture.png"] = encodeIndexedPng(320, 200, s.picturePixels, s.picturePalette);
    head += "picture = \"picture.png\"\n";
    for (unsigned slot = 0; slot < kCustomFontSlots; ++slot) {
        const unsigned f = slot + 3;
        const std::uint8_t* data = s.customFonts + slot * kCustomFontSlotBytes;
        const bool used = (s.fontRomSelect[f].get() & 0xFF) == 0;
        const unsigned h = s.fontHeights[f].get();
        if (!used && allZero(data, kCustomFontSlotBytes)) {
            continue;
        }
        const unsigned height = used && h >= 1 && h <= 16 ? h : 16;
        const std::string name = "font" + std::to_string(f) + ".psf";
        files[name] =
            writePsf2Cp437(std::span<const std::uint8_t>(data, kCustomFontSlotBytes), height);
        fontTable += std::to_string(f) + " = \"" + name + "\"\n";
    }
    // Written even when empty, so that building the files gives the script back as it is; with
    // the author's line breaks where the image keeps them.
    const StoredScript stored = storedScript(s.scriptText);
    // A script file holds no NUL: text past one travels in the scriptText field below.
    const auto nul = std::find(stored.text.begin(), stored.text.end(), std::uint8_t{0});
    const std::span<const std::uint8_t> text(stored.text.data(),
                                             static_cast<std::size_t>(nul - stored.text.begin()));
    const bool whole = text.size() == stored.text.size();
    files["script.txt"] =
        bytesOf(scriptToUtf8(text, whole ? std::span<const std::uint16_t>(stored.lineBreaks)
                                         : std::span<const std::uint16_t>()));
    head += !findEndMarker(text) ? "script = { file = \"script.txt\", appendEnd = false }\n"
                                 : "script = \"script.txt\"\n";
    std::size_t events = std::min<std::size_t>(s.tuneHeaderCount(), kTuneCapacity);
    for (std::size_t i = kTuneCapacity; i > events; --i) {
        if (!allZero(s.tuneEvents + (i - 1) * 4, 4)) {
            events = i;
            break;
        }
    }
    if (events > 0) {
        std::vector<EventListEntry> list;
        for (std::size_t i = 0; i < events; ++i) {
            const TuneEvent e = tuneEventAt(s, i);
            list.push_back({e.octave, e.pitch, e.articulation, e.duration});
        }
        files["tune.txt"] = bytesOf(formatEventList(list));
        head += "tune = \"tune.txt\"\n";
    }
    auto manifestOf = [&](const std::string& fields) {
        return bytesOf(head + fields + (fontTable.empty() ? "" : "\n[fonts]\n" + fontTable));
    };
    const FileReader reader = [&](const std::string& path, std::vector<std::uint8_t>& out,
                                  std::string& error) {
        const auto it = files.find(path);
        if (it == files.end()) {
            error = "no such file";
            return false;
        }
        out = it->second;
        return true;
    };
    // What the files alone give; every field that still differs is written out by name.
    BuildResult base = buildShow(manifestOf(""), "show.toml", reader, BuildOptions{false, false});
    std::string fields;
    if (base.image) {
        for (const FieldInfo& f : showFields()) {
            if (std::memcmp(s.bytes() + f.offset, base.image->bytes() + f.offset, f.bytes()) == 0) {
                continue;
            }
            fields += std::string(f.name) + " = ";
            if (!f.array) {
                fields += std::to_string(readField(s.bytes(), f, 0)) + "\n";
                continue;
            }
            fields += "[";
            for (std::size_t i = 0; i < f.count; ++i) {
                if (i % 16 == 0) {
                    fields += "\n    ";
                }
                fields +=
                    std::to_string(readField(s.bytes(), f, i)) + (i + 1 < f.count ? ", " : ",");
            }
            fields += "\n]\n";
        }
    }
    files["show.toml"] = manifestOf(fields);
    return files;
}

}  // namespace marquee
