#include "author/script_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "author/check.h"
#include "author/cp437.h"
#include "author/utf8.h"
#include "layout/show_image.h"
#include "scroll/script_reader.h"

namespace marquee {
namespace {

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// An editor's typographic character, with what to write in its place.
std::string standInAdvice(char32_t cp) {
    const char* text = cp437StandIn(cp);
    return text ? std::string("; write ") + (text[0] == ' ' && !text[1] ? "a blank" : text) +
                      " instead"
                : std::string();
}

}  // namespace

ScriptText convertScript(std::span<const std::uint8_t> utf8, const std::string& file,
                         bool appendEnd) {
    ScriptText out;
    unsigned line = 1, column = 1;
    std::size_t at = 0;
    if (utf8.size() >= 3 && utf8[0] == 0xEF && utf8[1] == 0xBB && utf8[2] == 0xBF) {
        at = 3;  // a byte-order mark is not text
    }
    while (at < utf8.size()) {
        if (utf8[at] == '\n' || utf8[at] == '\r') {
            if (utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') {
                ++at;
            }
            ++at;
            ++line;
            column = 1;
            if (out.bytes.size() <= kScriptBytes) {
                out.lineBreaks.push_back(static_cast<std::uint16_t>(out.bytes.size()));
            }
            continue;
        }
        const auto cp = decodeUtf8(utf8, at);
        // Control characters (NUL among them: byte 0 reads as the end of a stored text to
        // most tools) have no place in the text; they are named by code, never printed.
        const bool control = cp && (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0));
        const auto c = cp && !control ? unicodeToCp437(*cp) : std::nullopt;
        if (!cp) {
            out.diagnostics.push_back(
                {file, line, column, true, "the text is not valid UTF-8 here"});
        } else if (c) {
            out.bytes.push_back(*c);
            out.positions.push_back({line, column});
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*cp));
            std::string shown;
            appendUtf8(shown, *cp);
            out.diagnostics.push_back(
                {file, line, column, true,
                 control ? std::string(hex) + " is a control character; the script holds text only"
                         : "'" + shown + "' (" + hex + ") has no code page 437 form" +
                               standInAdvice(*cp)});
        }
        ++column;
        if (out.diagnostics.size() > 50) {
            break;
        }
    }
    if (appendEnd && !findEndMarker(out.bytes)) {
        for (char c : std::string_view("[END]")) {
            out.bytes.push_back(static_cast<std::uint8_t>(c));
            out.positions.push_back({line, column});
        }
    }
    if (out.bytes.size() > kScriptBytes) {
        out.diagnostics.push_back({file, 0, 0, true,
                                   "the script is " + std::to_string(out.bytes.size()) +
                                       " bytes with its end marker; a show holds at most " +
                                       std::to_string(kScriptBytes)});
    }
    return out;
}

// Expects the breaks in ascending order: an offset lower than the one before it would never match
// and would hold back those after it. Bytes "AB" with breaks 1, 1, 2 give "A", an empty line, then
// "B" and a final newline.
std::string scriptToUtf8(std::span<const std::uint8_t> bytes,
                         std::span<const std::uint16_t> lineBreaks) {
    std::string out;
    std::size_t next = 0;
    // The loop runs one step past the last byte so that breaks at the very end of the text are
    // written too.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        while (next < lineBreaks.size() && lineBreaks[next] == i) {
            out += '\n';
            ++next;
        }
        if (i < bytes.size()) {
            appendUtf8(out, cp437ToUnicode(bytes[i]));
        }
    }
    return out;
}

namespace {

// The line-break record, read from the area's end backwards: the signature, the length of
// the gaps, a check byte, the count of breaks, and before them the gaps between the breaks,
// seven bits a byte with the top bit set on all but a gap's last byte.
constexpr std::uint8_t kBreaksSignature[4] = {'L', 'B', 'R', '1'};
// The terms are the signature, the gap length, the check byte and the count: 9 bytes in all beside
// the gaps.
constexpr std::size_t kBreaksTrailer = 4 + 2 + 1 + 2;

// The count seeds the sum, so a changed count is likely to show as well as a changed gap. One
// break with a gap of 10 starts at 90 + 7 = 97, and 97 * 31 + 10 = 3017 leaves 201 in the low
// byte.
std::uint8_t breaksCheck(std::span<const std::uint8_t> gaps, std::size_t count) {
    unsigned sum = 0x5A + static_cast<unsigned>(count) * 7;
    for (std::uint8_t b : gaps) {
        sum = (sum * 31 + b) & 0xFF;
    }
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

// The area must be kScriptBytes long. Every refusal comes before the first write, so false means
// the area is unchanged. The end marker is required because the record lies behind the text, where
// a reader without a marker to stop it would run on into it.
bool storeLineBreaks(std::uint8_t* area, std::size_t textBytes,
                     std::span<const std::uint16_t> breaks) {
    if (breaks.empty() || breaks.size() > 0xFFFF || textBytes > kScriptBytes ||
        !findEndMarker(std::span<const std::uint8_t>(area, textBytes))) {
        return false;
    }
    std::vector<std::uint8_t> gaps;
    std::uint16_t previous = 0;
    for (const std::uint16_t at : breaks) {
        // Offsets may repeat but not go back, since a gap has no sign, and none may lie past the
        // text.
        if (at < previous || at > textBytes) {
            return false;
        }
        unsigned gap = at - previous;
        previous = at;
        // The low seven bits go first: a gap of 300 is stored as 0xAC, 0x02, from 300 & 0x7F = 44
        // with the top bit set, then 300 >> 7 = 2. A gap of 0 still takes one byte.
        while (gap >= 0x80) {
            gaps.push_back(static_cast<std::uint8_t>(0x80 | (gap & 0x7F)));
            gap >>= 7;
        }
        gaps.push_back(static_cast<std::uint8_t>(gap));
    }
    const std::size_t record = gaps.size() + kBreaksTrailer;
    // A zero must stand between the text and the record, so that the text's end is found.
    if (textBytes + 1 + record > kScriptBytes) {
        return false;
    }
    // The record ends flush with the area, so it can be found without knowing the text's length.
    std::uint8_t* at = area + kScriptBytes - record;
    std::copy(gaps.begin(), gaps.end(), at);
    at += gaps.size();
    *at++ = static_cast<std::uint8_t>(breaks.size() & 0xFF);
    *at++ = static_cast<std::uint8_t>(breaks.size() >> 8);
    *at++ = breaksCheck(gaps, breaks.size());
    *at++ = static_cast<std::uint8_t>(gaps.size() & 0xFF);
    *at++ = static_cast<std::uint8_t>(gaps.size() >> 8);
    std::copy(std::begin(kBreaksSignature), std::end(kBreaksSignature), at);
    return true;
}

// The returned text is a view into the area, not a copy, so the area must outlive it. A record is
// taken whole or not at all: on any mismatch the result is the area up to its last non-zero byte,
// with no breaks.
StoredScript storedScript(const std::uint8_t* area) {
    auto textUpTo = [area](std::size_t end) {
        while (end > 0 && area[end - 1] == 0) {
            --end;
        }
        return std::span<const std::uint8_t>(area, end);
    };
    StoredScript out{textUpTo(kScriptBytes), {}};
    const std::uint8_t* signature = area + kScriptBytes - 4;
    if (!std::equal(std::begin(kBreaksSignature), std::end(kBreaksSignature), signature)) {
        return out;
    }
    // Both lengths are stored low byte first, so read from the end their high byte comes first.
    const std::size_t gapBytes = area[kScriptBytes - 5] << 8 | area[kScriptBytes - 6];
    const std::uint8_t check = area[kScriptBytes - 7];
    const std::size_t count = area[kScriptBytes - 8] << 8 | area[kScriptBytes - 9];
    // This must come before the subtraction below, which would wrap around for a gap length larger
    // than the area.
    if (gapBytes + kBreaksTrailer + 1 > kScriptBytes) {
        return out;
    }
    const std::size_t start = kScriptBytes - kBreaksTrailer - gapBytes;
    const std::span<const std::uint8_t> gaps(area + start, gapBytes);
    if (breaksCheck(gaps, count) != check || start == 0 || area[start - 1] != 0) {
        return out;
    }
    // With the record accepted, the text is trimmed again from the record's start, so that the
    // record's own bytes do not count as text.
    const std::span<const std::uint8_t> text = textUpTo(start);
    std::vector<std::uint16_t> breaks;
    unsigned at = 0, gap = 0, shift = 0;
    for (const std::uint8_t b : gaps) {
        // Rebuilds a gap from its low bits up: 0xAC, 0x02 gives 44 + (2 << 7) = 300.
        gap |= static_cast<unsigned>(b & 0x7F) << shift;
        shift += 7;
        if (b & 0x80) {
            // A 16-bit offset needs at most three bytes of seven bits. A third byte that still
            // announces another brings shift to 21 and marks the record as bad.
            if (shift > 14) {
                return out;
            }
            continue;
        }
        at += gap;
        if (at > text.size()) {
            return out;
        }
        breaks.push_back(static_cast<std::uint16_t>(at));
        gap = 0;
        shift = 0;
    }
    // A shift left above zero means the last gap broke off with its top bit set.
    if (breaks.size() != count || shift != 0) {
        return out;
    }
    return {text, std::move(breaks)};
}

SourcePos scriptPlace(std::span<const SourcePos> positions, std::size_t index) {
    if (positions.empty()) {
        return {1, static_cast<unsigned>(index + 1)};
    }
    return index < positions.size() ? positions[index] : positions.back();
}

namespace {

bool plainNumber(std::span<const std::uint8_t> text) {
    return !text.empty() && text.size() <= 4 &&
           std::all_of(text.begin(), text.end(), [](std::uint8_t c) { return isDigit(c); });
}

// The sub-letters of a command letter, in the table's order.
std::string subLettersOf(std::uint8_t letter) {
    std::string out;
    for (const ScriptCommand& c : kScriptCommands) {
        if (static_cast<std::uint8_t>(c.letter) == letter && c.sub != 0) {
            out += c.sub;
        }
    }
    return out;
}

// Holds references to the image copy and the file name and a view of the positions, so all three
// must outlive it. The copy carries the settings left by the commands read so far, and a command
// is judged against that state.
struct Lint {
    ShowImage& copy;
    std::span<const SourcePos> pos;
    const std::string& file;
    std::vector<Diagnostic> out;

    void say(std::size_t i, bool error, std::string message) {
        const SourcePos p = scriptPlace(pos, i);
        out.push_back({file, p.line, p.column, error, std::move(message)});
    }
    std::span<const std::uint8_t> bytes(std::size_t from, std::size_t to) const {
        to = std::min(to, kScriptBytes);
        return {copy.scriptText + from, from < to ? to - from : 0};
    }
    std::string shown(std::size_t from, std::size_t to) const {
        return scriptToUtf8(bytes(from, to));
    }
    // Past the area this gives 0, which matches no digit, comma or bracket, so callers can test a
    // position from the trace without a range check.
    std::uint8_t at(std::size_t i) const { return i < kScriptBytes ? copy.scriptText[i] : 0; }

    void drawn(const ScriptToken& t, const ScriptTrace& tr) {
        // textPos is the index of the last byte the reader took, so one more is the exclusive end
        // of what it consumed.
        const std::size_t end = static_cast<std::size_t>(copy.textPos.get()) + 1;
        if (t.from == DrawnFrom::notCommand) {
            say(tr.start, false,
                "'" + shown(tr.start, end) +
                    "' is not a command; the '[' is dropped and the rest drawn "
                    "(write '[[' for a '[')");
        } else if (t.from == DrawnFrom::brokenEnd) {
            say(tr.start, false,
                "'" + shown(tr.start, end) + "' is not the end marker [END]: '" +
                    shown(tr.start, end - 1) + "' is dropped and '" + shown(end - 1, end) +
                    "' drawn");
        }
    }

    // The command's numbers as written: each one's form, how many there are, and what follows
    // them. Gives which numbers are well formed, so that their values can be judged.
    std::vector<bool> numbers(const ScriptToken& t, const ScriptTrace& tr, std::size_t want) {
        const std::string name(t.command->name);
        const std::size_t read = t.numbers().size();
        std::vector<bool> judged(read, false);
        std::size_t present = 0;
        for (std::size_t k = 0; k < read; ++k) {
            const ScriptTrace::Number& n = tr.numbers[k];
            if (n.missing) {
                continue;
            }
            ++present;
            const auto text = bytes(n.start, n.end);
            if (!text.empty() && text[0] == ',') {
                say(n.start, true, "a number is missing here");
            } else if (text.size() > 4) {
                say(n.start, true,
                    "the number '" + scriptToUtf8(text) + "' is longer than 4 characters");
            } else {
                // An oddly written number is only a warning, and its value is still range-checked
                // as the reader understood it. Numbers that are missing or too long stay unjudged,
                // which avoids a second error about a value the author did not write.
                judged[k] = true;
                if (!plainNumber(text)) {
                    say(n.start, false,
                        "'" + scriptToUtf8(text) +
                            "' is not a plain number; the show reads it as " +
                            std::to_string(t.n[k]));
                }
            }
        }
        const std::string takes =
            name + " takes " + std::to_string(want) + " number" + (want > 1 ? "s" : "");
        // However many numbers are missing, one message is given, at the first gap.
        if (present < want) {
            // The first missing number would have begun at the command's "]".
            for (std::size_t k = 0; k < read; ++k) {
                if (tr.numbers[k].missing) {
                    say(tr.numbers[k].start, true, takes + ", it has " + std::to_string(present));
                    break;
                }
            }
        } else if (read > 0 && !tr.numbers[read - 1].missing &&
                   at(tr.numbers[read - 1].end) == ',') {
            const std::size_t comma = tr.numbers[read - 1].end;
            if (tr.close >= kScriptBytes) {
                // The end of the area follows; the script's missing end marker is told below.
            } else if (at(tr.close) == ']') {
                say(comma, true, takes + "; a ',' follows its last");
            } else {
                say(comma, true,
                    takes + "; more follow, and '" + shown(tr.close, tr.close + 1u) +
                        "' is taken as its closing ']'");
            }
        }
        return judged;
    }

    // The rule reads the copy's settings rather than the token, so this must follow
    // applyCommandSettings. Problems are placed at the command's start because they may involve
    // settings made by earlier commands.
    void rules(const ScriptToken& t, const ScriptTrace& tr,
               void (*rule)(const ShowImage&, FieldProblems&)) {
        FieldProblems problems;
        rule(copy, problems);
        for (const auto& p : problems) {
            say(tr.start, p.error, std::string(t.command->name) + ": " + p.message());
        }
    }

    void command(const ScriptToken& t, const ScriptTrace& tr) {
        const ScriptCommand& c = *t.command;
        const std::string name(c.name);
        const std::uint8_t separator = at(tr.separator);
        // The byte at this position is the separator whatever it holds, so a digit here is not
        // read as part of the first number.
        if (isDigit(separator) || separator == ',' || separator == ']') {
            say(tr.separator, true, name + " needs one separator (a blank) before its numbers");
        }
        // The first number indexes gradientColours, so it must be in range before the lookup. With
        // an unknown pattern the expected count is unknown too, and only the pattern number itself
        // is judged.
        const bool patternKnown = !c.patternColoursFollow || t.n[0] < kGradientPatterns;
        const std::size_t want =
            c.numbers + (c.patternColoursFollow && patternKnown ? copy.gradientColours[t.n[0]] : 0);
        const std::vector<bool> judged =
            patternKnown ? numbers(t, tr, want) : std::vector<bool>(1, true);
        for (std::size_t k = 0; k < judged.size(); ++k) {
            const ScriptArg& arg = c.arg(k);
            if (!judged[k] || arg.valid(t.n[k])) {
                continue;
            }
            const std::string v = std::to_string(t.n[k]);
            say(tr.start, true,
                name + ": " +
                    (arg.choices.empty()
                         ? std::string(arg.name) + " " + v + " is outside " +
                               std::to_string(arg.min) + "-" + std::to_string(arg.max)
                         : v + " is none of " + std::string(arg.choices)));
        }
        // The sum is tested only when both numbers are valid alone, so one bad number is not
        // reported twice. From entry 250 a count of 6 ends exactly at 255; a count of 10 would
        // reach 259.
        if (c.id == ScriptCommandId::paletteRestore && judged.size() == 2 && judged[0] &&
            judged[1] && c.arg(0).valid(t.n[0]) && c.arg(1).valid(t.n[1]) &&
            t.n[0] + t.n[1] > kPaletteEntries) {
            say(tr.start, true,
                name + ": entries " + std::to_string(t.n[0]) + " to " +
                    std::to_string(t.n[0] + t.n[1] - 1) + " run past entry 255");
        }
        // What the command leaves in the settings, judged by the rules the stored fields keep.
        if (!applyCommandSettings(copy, t)) {
            return;
        }
        // Settings that depend on each other share a check, such as left and right column. It runs
        // after either command, so the message lands on the one that brought the conflict about,
        // even if a later command would resolve it.
        switch (c.id) {
            case ScriptCommandId::cycleChannel:
            case ScriptCommandId::cycleDelay:
            case ScriptCommandId::cycleMode:
            case ScriptCommandId::cycleFirst:
            case ScriptCommandId::cycleLast: {
                // Done here rather than through rules() because this check also needs the channel
                // number.
                FieldProblems problems;
                checkCycleChannel(copy, t.n[0], problems);
                for (const auto& p : problems) {
                    say(tr.start, p.error, name + ": " + p.message());
                }
                break;
            }
            case ScriptCommandId::music: rules(t, tr, checkMusic); break;
            case ScriptCommandId::textFont:
            case ScriptCommandId::textDouble: rules(t, tr, checkFontHeight); break;
            case ScriptCommandId::textLeft:
            case ScriptCommandId::textRight: rules(t, tr, checkBandColumns); break;
            case ScriptCommandId::textBottom:
            case ScriptCommandId::textBounce: rules(t, tr, checkBandRows); break;
            case ScriptCommandId::textOffset: rules(t, tr, checkGlyphOffset); break;
            default: break;
        }
    }

    // The callback may be empty. It gets each token before the token is judged and before its
    // settings are applied, the end token included, and that token is the loop's only way out.
    void run(const std::function<void(const ScriptToken&)>& onToken) {
        // As textPos names the last byte taken, 0xFFFF places the reader just before byte 0.
        copy.textPos.set(0xFFFF);
        ScriptTrace tr;
        for (;;) {
            const ScriptToken t = readToken(copy, &tr);
            if (onToken) {
                onToken(t);
            }
            switch (t.kind) {
                case ScriptTokenKind::drawn: drawn(t, tr); break;
                case ScriptTokenKind::dropped: {
                    const std::string subs = subLettersOf(t.letter);
                    say(tr.start, true,
                        "'" + shown(tr.start, tr.start + 3u) + "' is not a command: after [" +
                            shown(tr.start + 1u, tr.start + 2u) + " comes one of '" + subs + "'");
                    break;
                }
                case ScriptTokenKind::command: command(t, tr); break;
                case ScriptTokenKind::end:
                    // An end token that carries a command means the text ran out inside that
                    // command. The marker is then tested separately, so both errors can be
                    // reported.
                    if (t.command) {
                        say(tr.start, true,
                            std::string(t.command->name) + " runs past the end of the script");
                    }
                    if (!t.marker) {
                        say(kScriptBytes, true, "the script has no end marker [END]");
                    }
                    return;
            }
        }
    }
};

}  // namespace

std::vector<Diagnostic> lintScript(const ShowImage& image, std::span<const SourcePos> positions,
                                   const std::string& file,
                                   const std::function<void(const ScriptToken&)>& onToken) {
    // Reading moves textPos and commands change settings, so the work is done on a copy and the
    // caller's image stays as it was.
    auto copy = std::make_unique<ShowImage>(image);
    Lint lint{*copy, positions, file, {}};
    lint.run(onToken);
    // A member of a local object is not moved on return by itself; without std::move the whole
    // list would be copied.
    return std::move(lint.out);
}

}  // namespace marquee
