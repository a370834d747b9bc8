#include "author/reference.h"

#include <memory>
#include <string_view>
#include <vector>

#include "author/fields.h"
#include "author/manifest_keys.h"
#include "layout/show_image.h"
#include "scroll/script_commands.h"

namespace marquee {

namespace {

// A small document, written once and rendered three ways. Text in `backticks` is code.
struct Block {
    // The three renderers switch on this without a default case, so a new kind needs a case in
    // each of them.
    enum Kind { heading, paragraph, item, table } kind;
    std::string text;                            // heading, paragraph; item: the term
    // A table's header needs a name for each column, for rowFacts looks the names up by the
    // column's index.
    std::vector<std::string> lines;              // item: its paragraphs; table: the header
    // A row must have at least one cell. The text and manual renderers use the first cell as the
    // entry's name and the last as its description.
    std::vector<std::vector<std::string>> rows;  // table
};
using Document = std::vector<Block>;

// --- rendering ----------------------------------------------------------------------------

std::string withoutTicks(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != '`') {
            out += c;
        }
    }
    return out;
}

// Words wrapped to `width` columns, each line starting with `indent`.
std::string wrapped(std::string_view text, std::size_t width, const std::string& indent) {
    // Lengths are counted in bytes, so a letter such as é in UTF-8 counts as two columns.
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // Blanks alone separate words; a line break inside the text would be carried along as part
        // of a word.
        const std::size_t space = text.find(' ', at);
        const std::string_view word =
            text.substr(at, space == std::string_view::npos ? space : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        // Leading and doubled blanks give empty words, so a run of blanks comes out as one.
        if (word.empty()) {
            continue;
        }
        // The 1 is the blank before the word. With width 80, indent 4 and a line of 70, a word of
        // 5 makes exactly 80 and stays, while one of 6 starts a new line. A word too long for any
        // line gets a line to itself, uncut, because an empty line is not broken.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    // The last line is still held at this point. A text with no words gives an empty string,
    // without a line break.
    if (!line.empty()) {
        out += indent + line + "\n";
    }
    return out;
}

// A table row told as prose where there are no columns: "offset 61A2h, elements s8, ..."
// from the columns between the first and the last.
std::string rowFacts(const Block& table, const std::vector<std::string>& row) {
    std::string out;
    // Written as i + 1 < size so that an empty row does not wrap below zero. Of the six columns of
    // a field table, columns 1 to 4 are told: offset, size, valid and stored.
    for (std::size_t i = 1; i + 1 < row.size(); ++i) {
        out += (i > 1 ? ", " : "") + table.lines[i] + " " + row[i];
    }
    return out;
}

// Each block ends with a blank line. wrapped ends its last line itself, so one more line break is
// enough after it.
std::string renderText(const Document& doc) {
    constexpr std::size_t kWidth = 80;
    std::string out;
    for (const Block& b : doc) {
        switch (b.kind) {
            case Block::heading: out += withoutTicks(b.text) + "\n\n"; break;
            // The backticks go before the wrapping, so they take up no columns in the count.
            case Block::paragraph: out += wrapped(withoutTicks(b.text), kWidth, "") + "\n"; break;
            case Block::item:
                out += withoutTicks(b.text) + "\n";
                for (const auto& l : b.lines) {
                    out += wrapped(withoutTicks(l), kWidth, "    ");
                }
                out += "\n";
                break;
            case Block::table:
                // Six columns would not fit in 80 characters, so each row is told as an entry: its
                // name, the facts as prose, then the meaning.
                for (const auto& row : b.rows) {
                    out += withoutTicks(row[0]) + "\n" +
                           wrapped(withoutTicks(rowFacts(b, row)), kWidth, "    ") +
                           wrapped(withoutTicks(row.back()), kWidth, "    ") + "\n";
                }
                break;
        }
    }
    return out;
}

// A bare bar would end the cell, even between backticks, so "a|b" becomes "a\|b".
std::string markdownCell(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    return out;
}

// The first heading is the document's title at level 1, later ones are level 2 and items level 3.
// Backticks pass through as they are, since they mean code in Markdown too.
std::string renderMarkdown(const Document& doc) {
    std::string out;
    bool first = true;
    for (const Block& b : doc) {
        switch (b.kind) {
            case Block::heading:
                out += std::string(first ? "# " : "## ") + b.text + "\n\n";
                first = false;
                break;
            case Block::paragraph: out += wrapped(b.text, 100, "") + "\n"; break;
            case Block::item:
                // The backticks are put on here, so an item's term is given without any.
                out += "### `" + b.text + "`\n\n";
                for (const auto& l : b.lines) {
                    // The blank line after each text keeps it a paragraph of its own; without it
                    // Markdown would run the texts together.
                    out += wrapped(l, 100, "") + "\n";
                }
                break;
            case Block::table: {
                // The rule is built in the same loop as the header, so it has one mark for each
                // column, as a Markdown table needs.
                std::string rule;
                for (const auto& h : b.lines) {
                    out += "| " + h + " ";
                    rule += "|---";
                }
                out += "|\n" + rule + "|\n";
                for (const auto& row : b.rows) {
                    // Cells are not wrapped, because a table row has to stay on one line.
                    for (const auto& cell : row) {
                        out += "| " + markdownCell(cell) + " ";
                    }
                    out += "|\n";
                }
                out += "\n";
                break;
            }
        }
    }
    return out;
}

// roff: backslashes and hyphens escaped, code in bold, no line starting with a control
// character.
std::string roff(std::string_view s) {
    // Each character is escaped on its way into `out`, so the backslashes added here are not
    // escaped a second time. A text must be a single line, for only its beginning is guarded
    // against control characters.
    std::string out;
    bool code = false;
    for (char c : s) {
        if (c == '`') {
            // Each backtick switches between bold and roman, so they have to come in pairs; an odd
            // one would leave the text after it in bold.
            out += code ? "\\fR" : "\\fB";
            code = !code;
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // An escaped hyphen prints as a plain minus, so options and ranges can be copied from
            // the page.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A dot or an apostrophe at the start of a line would be read as a request, and the line lost.
    // The zero-width \& stands before it and prints nothing.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out = "\\&" + out;
    }
    return out;
}

// Changes a to z and leaves other bytes alone, so letters in UTF-8 stay whole.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// The first heading becomes a section in capitals, as manual pages have them, and the later ones
// become subsections of it.
std::string renderMan(const Document& doc) {
    std::string out;
    bool first = true;
    bool afterHeading = false;  // a heading starts a paragraph of its own
    for (const Block& b : doc) {
        // Read before `afterHeading` is set for this block, for it asks about the block before. A
        // paragraph right after a heading gets no .PP of its own.
        const bool paragraphStarts = !afterHeading;
        afterHeading = b.kind == Block::heading;
        switch (b.kind) {
            case Block::heading:
                out += std::string(first ? ".SH " : ".SS ") + "\"" +
                       roff(first ? upper(b.text) : b.text) + "\"\n";
                first = false;
                break;
            case Block::paragraph:
                out += (paragraphStarts ? ".PP\n" : "") + roff(b.text) + "\n";
                break;
            case Block::item:
                // .TP takes the next line as the tag and indents what follows under it.
                out += ".TP\n\\fB" + roff(b.text) + "\\fR\n";
                for (std::size_t i = 0; i < b.lines.size(); ++i) {
                    // .br starts a new line and keeps the indent, where .PP would end the item.
                    out += (i > 0 ? ".br\n" : "") + roff(b.lines[i]) + "\n";
                }
                break;
            case Block::table:
                for (const auto& row : b.rows) {
                    // The ticks are dropped because the whole name is bold already; their closing
                    // \fR would end the bold early.
                    out += ".TP\n\\fB" + roff(withoutTicks(row[0])) + "\\fR\n" +
                           roff(rowFacts(b, row)) + "\n.br\n" + roff(row.back()) + "\n";
                }
                break;
        }
    }
    return out;
}

std::string render(const Document& doc, DocFormat format) {
    switch (format) {
        case DocFormat::markdown: return renderMarkdown(doc);
        case DocFormat::man: return renderMan(doc);
        // Plain text also serves for a value that is none of the named formats.
        default: return renderText(doc);
    }
}

// --- the script -----------------------------------------------------------------------------

std::string str(long v) { return std::to_string(v); }

// A text that starts with anything but a to z, such as a bracket or a backtick, is returned
// unchanged.
std::string capitalised(std::string_view s) {
    std::string out(s);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    }
    return out;
}

std::string rangeOf(const ScriptArg& a) {
    if (!a.choices.empty()) {
        return std::string(a.choices);
    }
    return a.lowByte ? "0-255" : str(a.min) + "-" + str(a.max);
}

// "[Cc channel,first entry,...]": the command with its numbers named.
std::string syntaxOf(const ScriptCommand& c) {
    // A `sub` of zero means the command has no sub-letter, as with music, which starts "[M ".
    std::string out = "[" + std::string(1, c.letter) + (c.sub ? std::string(1, c.sub) : "") + " ";
    std::size_t k = 0;
    while (k < c.numbers) {
        // Neighbouring numbers of the same name are told once with their count. If eight in a row
        // share a name from k = 0, `same` stops at 8 and the text is the name followed by ",... (8
        // of them)".
        std::size_t same = k + 1;
        while (same < c.numbers && c.arg(same).name == c.arg(k).name) {
            ++same;
        }
        out += (k > 0 ? "," : "") + std::string(c.arg(k).name);
        if (same - k > 1) {
            out += ",... (" + str(static_cast<long>(same - k)) + " of them)";
        }
        k = same;
    }
    // The argument after the last counted number describes the colours that follow, so a command
    // with this flag needs an entry at index `numbers`.
    if (c.patternColoursFollow) {
        out += "," + std::string(c.arg(c.numbers).name) + ",...";
    }
    return out + "]";
}

Document scriptDocument() {
    Document d;
    d.push_back({Block::heading, "The script", {}, {}});
    d.push_back(
        {Block::paragraph,
         "The script is the text that scrolls, with bracket commands among its characters. The "
         "manifest names it (`script = \"script.txt\"`). The file is UTF-8, and each character is "
         "stored as its code page 437 form, so letters such as `é`, `ß` and `½` and the box and "
         "block graphics can be written as they are; a character that code page 437 lacks, a tab "
         "or another control character is an error (for the dashes, curly quotes and ellipsis "
         "an editor puts in, the error says what to write instead: `-`, `\"`, `'`, `...`). Line breaks are dropped: the text runs on as "
         "one line, so put a blank where words meet across a break. A show holds at most 7000 "
         "bytes of script.",
         {},
         {}});
    d.push_back(
        {Block::paragraph,
         "`[END]` ends the text: the show draws one blank and starts the text again from its "
         "beginning. It is added when the script has none, and what follows it is never shown. "
         "`[[` draws one `[`. A `[` that starts no command is dropped and what follows it is "
         "drawn, which `marquee check` warns of.",
         {},
         {}});
    d.push_back(
        {Block::paragraph,
         "A command is `[`, its letter and sub-letter (case matters), exactly one blank, its "
         "numbers separated by commas, and `]`: `[Tc 15]`, `[Cc 1,128,143,3,4]`. [M] has no "
         "sub-letter: `[M 1]`. A number is 1 to 4 digits, 0-9999; where a command sets a byte "
         "(the ranges 0-255 below), it keeps the number's low byte, so 256 acts as 0 and 300 as "
         "44. A command acts where it stands: the characters "
         "before it were drawn the old way, the ones after it are drawn the new way, and "
         "commands between two characters all act before the second one is drawn. Nothing is "
         "reset at `[END]`, so a script that wants the same look each time round sets it at its "
         "start. `marquee check` reads the script as the show will and reports every command "
         "that is malformed, has a number out of its range, or can never take effect.",
         {},
         {}});
    d.push_back({Block::heading, "Commands", {}, {}});
    for (const ScriptCommand& c : kScriptCommands) {
        Block item{Block::item, syntaxOf(c), {}, {}};
        item.lines.push_back(capitalised(c.summary) + ".");
        std::string ranges;
        std::vector<std::string_view> told;
        const std::size_t named = c.numbers + (c.patternColoursFollow ? 1 : 0);
        for (std::size_t k = 0; k < named; ++k) {
            const ScriptArg& a = c.arg(k);
            bool seen = false;
            for (auto t : told) {
                seen = seen || t == a.name;
            }
            if (seen) {
                continue;
            }
            told.push_back(a.name);
            ranges += (ranges.empty() ? "" : "; ") + std::string(a.name) + " " + rangeOf(a);
        }
        item.lines.push_back(capitalised(ranges) + ".");
        if (!c.details.empty()) {
            item.lines.push_back(std::string(c.details));
        }
        item.lines.push_back("Example: `" + std::string(c.example) + "`");
        d.push_back(item);
    }
    return d;
}

// --- the fields -----------------------------------------------------------------------------

std::string typeName(FieldType t) {
    switch (t) {
        case FieldType::u8: return "u8";
        case FieldType::s8: return "s8";
        case FieldType::u16: return "u16";
        default: return "s16";
    }
}

// The digits are put in front from the low end, and the loop runs at least once so that 0 gives a
// digit. 26 gives "1A", filled up to "001Ah"; a number of more than four digits keeps them all.
std::string hex(std::size_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[v % 16]);
        v /= 16;
    } while (v > 0);
    while (out.size() < 4) {
        out.insert(out.begin(), '0');
    }
    return out + "h";
}

// The stored value as runs: "80", "all 32", "0, 21 x15"; a long table is named by its size.
std::string storedValue(const ShowImage& s, const FieldInfo& f) {
    // Each run is a value and how often it stands in a row. A field holding 0 and then fifteen
    // times 21 gives the runs (0, 1) and (21, 15).
    std::vector<std::pair<long, std::size_t>> runs;
    for (std::size_t i = 0; i < f.count; ++i) {
        const long v = readField(s.bytes(), f, i);
        if (!runs.empty() && runs.back().first == v) {
            ++runs.back().second;
        } else {
            runs.emplace_back(v, 1);
        }
    }
    if (runs.size() == 1) {
        // "all" is kept for arrays; a single value would read oddly with it.
        return f.count > 1 ? "all " + str(runs[0].first) : str(runs[0].first);
    }
    std::string out;
    for (const auto& [v, n] : runs) {
        out += (out.empty() ? "" : ", ") + str(v) + (n > 1 ? " x" + str(static_cast<long>(n)) : "");
    }
    // The limit is on the finished text and not on the number of runs, so a long array with few
    // changes is still written out.
    constexpr std::size_t kLongest = 90;
    return out.size() <= kLongest ? out
                                  : "a table of " + str(static_cast<long>(f.count)) + " values";
}

Document fieldsDocument() {
    auto stored = std::make_unique<ShowImage>();
    initShowImage(*stored);
    Document d;
    d.push_back({Block::heading, "Manifest fields", {}, {}});
    d.push_back(
        {Block::paragraph,
         "A manifest (`show.toml`) is a TOML file that names the show's files and sets any field "
         "of the show image by its name: `bandY = 60`, `maskColours = [1, 2, 3, 4, 5, 6, 7, 8]`. "
         "An array is given whole, with exactly the field's count of numbers, each within the "
         "field's type; `marquee check` then holds each one to its valid values, below, and to "
         "the rules that tie fields together. Everything the manifest does not name keeps its "
         "stored value. Files named in the manifest are read first, relative to it, then the "
         "fields it names, which win over what the files set. `marquee unpack` writes a show "
         "back as a manifest of this kind, and `marquee new` starts one.",
         {},
         {}});
    d.push_back({Block::heading, "Files and tables", {}, {}});
    d.push_back(
        {Block::paragraph,
         "Besides the fields, a manifest takes the keys below, and no others. A file is named "
         "relative to the manifest and must lie in its folder. A file key takes a file name, or a "
         "table whose `file` key names the file and whose other keys say how to read it: "
         "`picture = { file = \"photo.jpg\", fit = \"crop\" }`, which TOML also lets be written "
         "`picture.file = \"photo.jpg\"` and `picture.fit = \"crop\"`.",
         {},
         {}});
    for (const ManifestKey& k : kManifestKeys) {
        Block item{Block::item, std::string(k.syntax), {std::string(k.meaning)}, {}};
        // The table keys by their whole names, as TOML's dotted keys write them.
        const std::string prefix = std::string(k.name) + (k.name == "fonts" ? ".N." : ".");
        if (k.file) {
            item.lines.push_back("`" + prefix + "file`: the file.");
        }
        for (const ManifestOption& o : k.options) {
            item.lines.push_back("`" + prefix + std::string(o.name) +
                                 "`: " + std::string(o.meaning));
        }
        d.push_back(item);
    }
    struct Group {
        FieldKind kind;
        const char* title;
        const char* about;
    };
    const Group groups[] = {
        {FieldKind::setting, "Settings",
         "What the show starts with, and what the script's commands change as it runs."},
        {FieldKind::content, "Content", "Set by the files the manifest names."},
        {FieldKind::table, "Tables",
         "The constants of the show's workings; a show seldom changes them."},
        {FieldKind::state, "State",
         "Where the show stands as it runs, stored with the value it starts from."},
        {FieldKind::buffer, "Work areas",
         "Overwritten as the show runs; what is stored is never seen."},
        {FieldKind::unused, "Not read", "Bytes the show never reads."},
    };
    for (const Group& g : groups) {
        d.push_back({Block::heading, g.title, {}, {}});
        d.push_back({Block::paragraph, g.about, {}, {}});
        Block table{
            Block::table, "", {"field", "offset", "size", "valid", "stored", "meaning"}, {}};
        for (const FieldInfo& f : showFields()) {
            if (f.kind != g.kind) {
                continue;
            }
            const std::string size =
                (f.array ? str(static_cast<long>(f.count)) + " x " : std::string()) +
                typeName(f.type);
            table.rows.push_back(
                {"`" + std::string(f.name) + "`", hex(f.offset), size,
                 str(f.validMin) + (f.validMin < 0 ? " to " : "-") + str(f.validMax),
                 storedValue(*stored, f), std::string(f.meaning)});
        }
        d.push_back(table);
    }
    return d;
}

}  // namespace

std::string scriptReference(DocFormat format) { return render(scriptDocument(), format); }

std::string fieldsReference(DocFormat format) { return render(fieldsDocument(), format); }

std::string showManualPage() {
    // This text does not go through roff(), so its hyphens and fonts are escaped by hand. The two
    // documents are rendered separately, which makes the first heading of each a top section of
    // the page; rendered as one, the second title would be a mere subsection.
    return ".\\\" Made by `marquee help script|fields --format man`; a test keeps it in step.\n"
           ".TH MARQUEE-SHOW 5 2026-12-23 marquee \"File Formats\"\n"
           ".SH NAME\nmarquee-show \\- the script and the manifest fields of a marquee show\n"
           ".SH DESCRIPTION\nA marquee show is built from a folder: a manifest (\\fBshow.toml\\fR) "
           "that names a picture, a script, a tune and fonts and sets fields of the show image, "
           "and the files it names. \\fBmarquee new\\fR writes one to start from, \\fBmarquee "
           "build\\fR makes the show and \\fBmarquee check\\fR reports what is wrong with it.\n" +
           render(scriptDocument(), DocFormat::man) + render(fieldsDocument(), DocFormat::man) +
           ".SH SEE ALSO\n\\fBmarquee\\fR(1)\n";
}

}  // namespace marquee
