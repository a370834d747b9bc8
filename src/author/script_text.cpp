#include "author/script_text.h"

#include <cstring>
#include <optional>

#include "author/cp437.h"
#include "author/utf8.h"
#include "layout/show_image.h"

namespace marquee {
namespace {

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

long findEndMarker(std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] != '[') continue;
        if (i + 1 < b.size() && b[i + 1] == '[') {
            ++i;
            continue;
        }
        if (b.size() - i >= 5 && std::memcmp(b.data() + i, "[END]", 5) == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

ScriptText convertScript(std::span<const std::uint8_t> utf8, const std::string& file, bool appendEnd) {
    ScriptText out;
    unsigned line = 1, column = 1;
    std::size_t at = 0;
    if (utf8.size() >= 3 && utf8[0] == 0xEF && utf8[1] == 0xBB && utf8[2] == 0xBF) {
        at = 3;  // a byte-order mark is not text
    }
    while (at < utf8.size()) {
        if (utf8[at] == '\n' || utf8[at] == '\r') {
            if (utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') ++at;
            ++at;
            ++line;
            column = 1;
            continue;
        }
        const auto cp = decodeUtf8(utf8, at);
        if (!cp) {
            out.diagnostics.push_back({file, line, column, true, "the text is not valid UTF-8 here"});
        } else if (auto c = unicodeToCp437(*cp)) {
            out.bytes.push_back(*c);
            out.positions.push_back({line, column});
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*cp));
            std::string shown;
            appendUtf8(shown, *cp);
            out.diagnostics.push_back({file, line, column, true,
                                       "'" + shown + "' (" + hex + ") has no code page 437 form"});
        }
        ++column;
        if (out.diagnostics.size() > 50) break;
    }
    if (appendEnd && findEndMarker(out.bytes) < 0) {
        for (char c : std::string_view("[END]")) {
            out.bytes.push_back(static_cast<std::uint8_t>(c));
            out.positions.push_back({line, column});
        }
    }
    if (out.bytes.size() > kScriptBytes) {
        out.diagnostics.push_back({file, 0, 0, true,
                                   "the script is " + std::to_string(out.bytes.size()) +
                                       " bytes with its end marker; a show holds at most 7000"});
    }
    return out;
}

std::string scriptToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        appendUtf8(out, cp437ToUnicode(b));
    }
    return out;
}

namespace {

struct Command {
    char letter;
    char sub;
    unsigned numbers;  // for Tg: 1, the colours follow from the pattern
};

struct Lint {
    std::span<const std::uint8_t> b;
    std::span<const SourcePos> pos;
    const std::string& file;
    ScriptContext ctx;
    std::vector<Diagnostic> out;

    void say(std::size_t i, bool error, std::string message) {
        SourcePos p = i < pos.size() ? pos[i] : SourcePos{1, static_cast<unsigned>(i + 1)};
        if (pos.size() > 0 && i >= pos.size()) p = pos.back();
        out.push_back({file, p.line, p.column, error, std::move(message)});
    }
    std::string shown(std::size_t from, std::size_t to) const {
        return scriptToUtf8(b.subspan(from, std::min(to, b.size()) - from));
    }

    struct Number {
        bool ok = false;         // inside the text
        unsigned value = 0;
        std::size_t start = 0;
        std::size_t next = 0;    // index after the terminator (for "]": the "]" itself)
        bool closed = false;     // ended by "]"
    };

    // The show's readNumber: the first byte is always taken, then bytes up to "," or "]".
    Number readNumber(std::size_t j) {
        Number n;
        n.start = j;
        if (j >= b.size()) return n;
        std::size_t k = j + 1;
        while (k < b.size() && b[k] != ',' && b[k] != ']') ++k;
        if (k >= b.size()) return n;
        n.ok = true;
        n.closed = b[k] == ']';
        n.next = n.closed ? k : k + 1;
        const std::size_t len = k - j;
        if (b[j] == ',' || b[j] == ']') {
            say(j, true, "a number is missing here");
        } else if (len > 4) {
            say(j, true, "the number '" + shown(j, k) + "' is longer than 4 characters");
        } else if (!isDigit(b[j])) {
            say(j, false, "'" + shown(j, k) + "' does not start with a digit; its value is 0");
        } else {
            std::size_t d = j;
            while (d < k && d < j + 4 && isDigit(b[d])) n.value = n.value * 10 + (b[d++] - '0');
            if (d < k) say(d, false, "'" + shown(d, k) + "' after the digits of a number is ignored");
        }
        return n;
    }

    unsigned fontHeight() const {
        const unsigned h = ctx.fontHeights[ctx.fontNumber & 7];
        return ctx.doubleHeight ? 2 * h : h;
    }

    void checkValues(std::size_t at, const std::string& name, const std::vector<unsigned>& v) {
        const char letter = name[1];
        const char sub = name.size() > 2 && name[2] != ']' ? name[2] : 0;
        auto range = [&](std::size_t k, unsigned lo, unsigned hi, const char* what) {
            if (k < v.size() && (v[k] < lo || v[k] > hi))
                say(at, true, name + ": " + what + " " + std::to_string(v[k]) + " is outside " +
                                   std::to_string(lo) + "-" + std::to_string(hi));
        };
        if (letter == 'C') {
            range(0, 0, 15, "channel");
            if (sub == 'c' && v.size() == 5 && (v[3] & 0xFF) != 2 && (v[1] & 0xFF) == (v[2] & 0xFF))
                say(at, true, name + ": a channel that cycles needs a first entry other than its last");
        } else if (letter == 'M') {
            const unsigned m = v[0] & 0xFF;
            if (m != 0 && m != 1 && m != 2) {
                say(at, true, "[M]: " + std::to_string(v[0]) + " is none of 0 (off), 1 (on), 2 (restart)");
            } else if (m != 0 && ctx.tuneEvents == 0) {
                say(at, true, "[M] switches the tune on, but the show has no tune events");
            }
        } else if (letter == 'P' && sub == 'c') {
            range(0, 0, 255, "entry");
            for (std::size_t k = 1; k < 4; ++k) range(k, 0, 63, "colour component");
        } else if (letter == 'P' && sub == 'r') {
            if (v[1] < 1 || v[0] + v[1] > 256)
                say(at, true, name + ": entries " + std::to_string(v[0]) + " and " + std::to_string(v[1]) +
                                   " on must be at least one and end by entry 255");
        } else if (letter == 'T') {
            switch (sub) {
                case 'f':
                    range(0, 0, 7, "font");
                    ctx.fontNumber = v[0] & 0xFF;
                    break;
                case 'd': ctx.doubleHeight = (v[0] & 0xFF) != 0; break;
                case 's': range(0, 0, 3, "speed"); break;
                case 'c': range(0, 0, 255, "colour"); break;
                case 'i':
                    range(0, 0, 8, "pattern");
                    range(1, 0, 255, "colour");
                    break;
                case 'g':
                    for (std::size_t k = 1; k < v.size(); ++k) range(k, 0, 255, "colour");
                    break;
                case 'w': {
                    const unsigned m = v[0] & 0xFF;
                    if (v[0] != 0 && v[0] != 1 && v[0] != 3 && v[0] != 4) {
                        say(at, true, name + ": " + std::to_string(v[0]) +
                                           " is none of 0 (down), 1 (up), 3 (turn), 4 (fixed)");
                    }
                    ctx.bounceMode = m == 3 ? static_cast<std::uint8_t>(~ctx.bounceMode & 1)
                                            : static_cast<std::uint8_t>(m);
                    break;
                }
                case 'l': ctx.bandLeft = v[0]; break;
                case 'r': ctx.bandRight = v[0]; break;
                case 'b': ctx.bandBottom = v[0]; break;
                case 't': range(0, 0, 199, "row"); break;
                case 'v':
                    if (fontHeight() <= 32) range(0, 0, 32 - fontHeight(), "offset");
                    break;
                default: break;
            }
            if (sub == 'l' || sub == 'r') {
                if (!(ctx.bandLeft < ctx.bandRight && ctx.bandRight <= 320))
                    say(at, true, name + ": the band's columns " + std::to_string(ctx.bandLeft) + " to " +
                                       std::to_string(ctx.bandRight) +
                                       " need left < right <= 320");
            }
            if ((sub == 'b' || sub == 'w') && ctx.bounceMode != 4 && ctx.bandBottom > 167)
                say(at, true, name + ": a moving band needs a bottom limit of at most 167, it is " +
                                   std::to_string(ctx.bandBottom));
        } else if (letter == 'S' && sub == 'b') {
            range(0, 0, 1, "flag");
        }
    }

    void run() {
        static constexpr const char* kSubs[5] = {"csdfl", "", "cr", "fdscigwlrtbmv", "bw"};
        static constexpr const char* kLetters = "CMPTS";
        // Numbers each command takes, by letter and sub-letter.
        auto count = [](char l, char s) -> unsigned {
            switch (l) {
                case 'C': return s == 'c' ? 5 : 2;
                case 'M': return 1;
                case 'P': return s == 'c' ? 4 : 2;
                case 'T': return s == 'm' ? 8 : s == 'i' ? 2 : 1;
                default: return 1;
            }
        };
        std::size_t i = 0;
        while (i < b.size()) {
            if (b[i] != '[') {
                ++i;
                continue;
            }
            const std::size_t start = i;
            if (i + 1 >= b.size()) break;
            const std::uint8_t c1 = b[i + 1];
            if (c1 == '[') {
                i += 2;
                continue;
            }
            if (c1 == 'E') {
                static constexpr char kRest[] = "ND]";
                std::size_t k = 0;
                while (k < 3 && i + 2 + k < b.size() && b[i + 2 + k] == kRest[k]) ++k;
                if (k == 3) return;  // the end marker: nothing after it is read
                say(start, false, "'" + shown(start, i + 3 + k) +
                                      "' is not the end marker [END]; it is drawn as text");
                i = i + 3 + k;
                continue;
            }
            const char* letter = c1 ? std::strchr(kLetters, c1) : nullptr;
            if (!letter) {
                say(start, false, "'" + shown(start, i + 2) +
                                      "' is not a command; the '[' is dropped and the rest drawn "
                                      "(write '[[' for a '[')");
                i += 2;
                continue;
            }
            const char l = static_cast<char>(c1);
            std::size_t j = i + 2;
            char s = 0;
            if (l != 'M') {
                if (j >= b.size()) break;
                s = static_cast<char>(b[j]);
                const char* subs = kSubs[letter - kLetters];
                if (s == 0 || !std::strchr(subs, s)) {
                    say(start, true, "'" + shown(start, j + 1) + "' is not a command: after [" + l +
                                         " comes one of '" + subs + "'");
                    i = j + 1;
                    continue;
                }
                ++j;
            }
            std::string name = std::string("[") + l + (s ? std::string(1, s) : "") + "]";
            if (j >= b.size()) break;
            if (isDigit(b[j]) || b[j] == ']' || b[j] == ',') {
                say(j, true, name + " needs one separator (a blank) before its numbers");
            }
            ++j;
            unsigned want = count(l, s);
            std::vector<unsigned> values;
            bool broken = false;
            Number n;
            for (unsigned k = 0; k < want; ++k) {
                n = readNumber(j);
                if (!n.ok) {
                    say(start, true, name + " runs past the end of the script");
                    return;
                }
                values.push_back(n.value);
                if (l == 'T' && s == 'g' && k == 0) {
                    if (n.value > 8) {
                        say(start, true, name + ": pattern " + std::to_string(n.value) + " is outside 0-8");
                        broken = true;
                        break;
                    }
                    want += ctx.gradientColours[n.value];
                }
                if (n.closed && k + 1 < want) {
                    say(n.next, true, name + " takes " + std::to_string(want) + " number" +
                                          (want > 1 ? "s" : "") + ", it has " + std::to_string(k + 1));
                    broken = true;
                    break;
                }
                j = n.next;
            }
            if (broken) {
                i = n.ok ? n.next + 1 : b.size();
                continue;
            }
            if (!n.closed) {
                say(n.next - 1, true, name + " takes " + std::to_string(want) + " number" +
                                          (want > 1 ? "s" : "") +
                                          "; the surplus up to its ']' is drawn as text");
                std::size_t k = n.next;
                while (k < b.size() && b[k] != ']') ++k;
                i = k + 1;
                continue;
            }
            checkValues(start, name, values);
            i = n.next + 1;
        }
        say(b.size(), true, "the script has no end marker [END]");
    }
};

}  // namespace

std::vector<Diagnostic> lintScript(std::span<const std::uint8_t> bytes, std::span<const SourcePos> positions,
                                   const std::string& file, const ScriptContext& context) {
    Lint lint{bytes, positions, file, context, {}};
    lint.run();
    return std::move(lint.out);
}

}  // namespace marquee
