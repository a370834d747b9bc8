#include "cli/web_page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "author/cp437.h"
#include "author/utf8.h"
#include "scroll/script_reader.h"

#ifdef MARQUEE_WEB_PAGE
namespace marquee {
extern const std::uint8_t webPageHtml[], webPageScript[], webSpeakerScript[], webPlayerScript[],
    webPlayerWasm[];
extern const std::size_t webPageHtmlSize, webPageScriptSize, webSpeakerScriptSize,
    webPlayerScriptSize, webPlayerWasmSize;
}  // namespace marquee
#endif

namespace marquee::cli {

namespace {

std::string escapeHtml(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Code inside a <script> element: nothing in it may end the element or open a comment that
// would swallow the rest of the page. Both stay the same characters to JavaScript.
std::string escapeScript(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '!')) {
            out += "<\\";
            continue;
        }
        out += s[i];
    }
    return out;
}

// A string for JSON inside a <script> element: "<" as \u003c, so that nothing in the show's
// text can end the element, and every control character escaped.
void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Trims spaces and line breaks from both ends and folds runs of spaces.
std::string tidyPiece(const std::string& text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') {
                out.pop_back();
            }
            if (!out.empty() && out.back() != '\n') {
                out += '\n';
            }
            space = false;
            continue;
        }
        if (space && !out.empty() && out.back() != '\n') {
            out += ' ';
        }
        space = false;
        out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

std::vector<ScriptPiece> scriptPieces(const ShowImage& image) {
    // The script as the show reads it, on a copy: a piece is the text drawn between two
    // commands. The reader moves on by at least one byte a token, so this ends within the
    // script's bytes.
    auto copy = std::make_unique<ShowImage>(image);
    copy->textPos.set(0xFFFF);
    std::vector<ScriptPiece> pieces;
    std::string text;
    std::size_t start = 0;
    bool cr = false;
    const auto finish = [&] {
        std::string tidy = tidyPiece(text);
        if (!tidy.empty()) {
            pieces.push_back({start, std::move(tidy)});
        }
        text.clear();
    };
    for (;;) {
        ScriptTrace trace;
        const ScriptToken t = readToken(*copy, &trace);
        if (t.kind == ScriptTokenKind::end) {
            break;
        }
        if (t.kind != ScriptTokenKind::drawn) {
            finish();
            continue;
        }
        if (text.empty()) {
            start = trace.start;
        }
        // Line breaks where the script has them (CR, LF or both), not their glyphs.
        if (t.c == '\r' || t.c == '\n') {
            if (!(t.c == '\n' && cr)) {
                text += '\n';
            }
            cr = t.c == '\r';
            continue;
        }
        cr = false;
        appendUtf8(text, cp437ToUnicode(t.c));
    }
    finish();
    return pieces;
}

std::optional<WebPageParts> builtWebPageParts() {
#ifdef MARQUEE_WEB_PAGE
    const auto text = [](const std::uint8_t* bytes, std::size_t size) {
        return std::string_view(reinterpret_cast<const char*>(bytes), size);
    };
    return WebPageParts{text(webPageHtml, webPageHtmlSize),
                        text(webPageScript, webPageScriptSize),
                        text(webSpeakerScript, webSpeakerScriptSize),
                        text(webPlayerScript, webPlayerScriptSize),
                        {webPlayerWasm, webPlayerWasmSize}};
#else
    return std::nullopt;
#endif
}

std::string deflateBase64(std::span<const std::uint8_t> bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};  // only for want of memory, which the vector above would have thrown for
    }
    packed.resize(size);
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((packed.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < packed.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, packed.size() - i);
        std::uint32_t v = static_cast<std::uint32_t>(packed[i]) << 16;
        if (n > 1) {
            v |= static_cast<std::uint32_t>(packed[i + 1]) << 8;
        }
        if (n > 2) {
            v |= packed[i + 2];
        }
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

std::string makeWebPage(const WebPageParts& parts, const ShowImage& image,
                        const MachineSettings* screen, std::string_view title) {
    std::string screenText;
    if (screen) {
        std::array<std::uint8_t, kTextScreenBytes + 2> bytes{};
        std::copy(screen->textScreen.begin(), screen->textScreen.end(), bytes.begin());
        bytes[kTextScreenBytes] = screen->cursorRow;
        bytes[kTextScreenBytes + 1] = screen->cursorColumn;
        screenText = deflateBase64(bytes);
    }
    // The show's text, for the page to announce and show: [[textPos, "text"], ...].
    std::string textJson = "[";
    for (const ScriptPiece& piece : scriptPieces(image)) {
        if (textJson.size() > 1) {
            textJson += ',';
        }
        textJson += '[' + std::to_string(piece.position) + ',';
        appendJsonString(textJson, piece.text);
        textJson += ']';
    }
    textJson += ']';
    const struct {
        std::string_view name;
        std::string value;
    } fields[] = {
        {"TITLE", escapeHtml(title)},
        {"TEXT", textJson},
        {"POSTER", ""},
        {"SHOW", deflateBase64({image.bytes(), kShowImageBytes})},
        {"SCREEN", screenText},
        {"PLAYER", deflateBase64(parts.wasm)},
        {"PLAYERBYTES", std::to_string(parts.wasm.size())},
        {"SPEAKER", escapeScript(parts.speaker)},
        {"GLUE", escapeScript(parts.player)},
        {"PAGE", escapeScript(parts.script)},
    };
    // One pass over the template, so that nothing put in is read again as a field.
    std::string out;
    const std::string_view html = parts.html;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t open = html.find('@', at);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = html.find('@', open + 1);
        bool replaced = false;
        if (close != std::string_view::npos) {
            const std::string_view name = html.substr(open + 1, close - open - 1);
            for (const auto& f : fields) {
                if (f.name == name) {
                    out.append(html.substr(at, open - at));
                    out += f.value;
                    at = close + 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.append(html.substr(at, open + 1 - at));
            at = open + 1;
        }
    }
    out.append(html.substr(std::min(at, html.size())));
    return out;
}

std::string webPageTitle(const std::string& showPath) {
    if (showPath.empty() || showPath == "-") {
        return "marquee";
    }
    const std::string stem = std::filesystem::path(showPath).stem().string();
    return stem.empty() ? "marquee" : stem;
}

}  // namespace marquee::cli
