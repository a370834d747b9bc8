#include "cli/web_page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "author/cp437.h"
#include "author/utf8.h"
#include "files/png_writer.h"
#include "layout/dac.h"
#include "live/about.h"
#include "platform/monitor.h"
#include "scroll/script_pieces.h"
#include "show/show.h"

#ifdef MARQUEE_WEB_PAGE
namespace marquee {
extern const std::uint8_t webPageHtml[], webPageScript[], webCoreScript[], webElementScript[],
    webSpeakerScript[], webPlayerScript[], webPlayerWasm[];
extern const std::size_t webPageHtmlSize, webPageScriptSize, webCoreScriptSize,
    webElementScriptSize, webSpeakerScriptSize, webPlayerScriptSize, webPlayerWasmSize;
}  // namespace marquee
#endif

namespace marquee::cli {

namespace {

// Each input character is looked at once, so the '&' of an entity just written is not escaped
// again. Both kinds of quote are covered, so the result also fits inside a quoted attribute.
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
            // The '/' or '!' is added by the next round: "</script>" comes out as "<\/script>".
            out += "<\\";
            continue;
        }
        out += s[i];
    }
    return out;
}

// The show's description as the page's <meta> elements: Dublin Core names for every field,
// and the plain author and description that search engines and link previews read.
std::string aboutMeta(const std::vector<std::pair<std::string, std::string>>& about) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"title", "dcterms.title"},      {"author", "dcterms.creator"},
        {"group", "dcterms.publisher"},  {"date", "dcterms.date"},
        {"source", "dcterms.source"},    {"licence", "dcterms.license"},
        {"notes", "dcterms.description"}};
    std::string out;
    auto meta = [&out](std::string_view name, std::string_view value) {
        // A line end in an attribute stays one, written as a reference.
        std::string content;
        for (char c : escapeHtml(value)) {
            if (c == '\n') {
                content += "&#10;";
            } else if (c != '\r' && c != '\0') {
                content += c;
            }
        }
        out += "<meta name=\"" + std::string(name) + "\" content=\"" + content + "\">\n";
    };
    for (const auto& [key, value] : about) {
        if (key == "author") {
            meta("author", value);
        } else if (key == "notes") {
            meta("description", value);
        }
        for (const auto& [k, name] : kNames) {
            if (k == key) {
                meta(name, value);
            }
        }
    }
    return out;
}

// The page's own code without its comment lines, indentation and blank lines: a tenth of the
// page's budget. Line breaks stay, so that the code means what it did. (The page's code keeps
// no string or template that runs over a line break.)
std::string compactScript(std::string_view code) {
    std::string out;
    out.reserve(code.size());
    std::size_t at = 0;
    while (at < code.size()) {
        std::size_t end = code.find('\n', at);
        if (end == std::string_view::npos) {
            end = code.size();
        }
        std::string_view line = code.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.starts_with("//")) {
            continue;
        }
        out.append(line);
        out += '\n';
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

// A headless run that keeps one picture: the first after the opening transition, or the one on
// screen at a virtual time. Once it has it, Escape ends the show at its next look at the keys.
class PosterRun final : public MachineObserver, public ShowObserver {
public:
    explicit PosterRun(std::optional<double> seconds) : seconds_(seconds) {}

    bool taken() const { return taken_; }
    double endSeconds() const { return static_cast<double>(endPs_) / 1e12; }
    std::span<const std::uint8_t> indices() const {
        return {indices_.data(), static_cast<std::size_t>(frame_.width) * frame_.height};
    }
    const MonitorFrame& frame() const { return frame_; }
    const std::array<std::uint8_t, 768>& palette8() const { return palette8_; }

    void onOpened() override { opened_ = true; }
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        if (taken_) {
            return;
        }
        endPs_ = pc.nowPs();
        const bool due = seconds_ ? static_cast<double>(pc.nowPs()) >= *seconds_ * 1e12 : opened_;
        // A run that never gets there is ended (by the key) at the last picture there is.
        if (due || index >= kMostRefreshes) {
            frame_ = renderMonitorIndexed(pc, index, {indices_.data(), indices_.size()}, palette8_);
            taken_ = true;
        }
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t) override {
        if (taken_ && pc.keysInBuffer() == 0) {
            pc.typeKey(kEscape);
        }
    }

    // An hour and a minute of refreshes: past the longest --poster time.
    static constexpr std::uint64_t kMostRefreshes = 70 * 3660;

private:
    static constexpr std::uint16_t kEscape = 0x011B;
    std::optional<double> seconds_;
    bool opened_ = false;
    bool taken_ = false;
    std::int64_t endPs_ = 0;
    MonitorFrame frame_;
    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(kMonitorMaxPixels);
    std::array<std::uint8_t, 768> palette8_{};
};

}  // namespace

std::vector<std::uint8_t> renderPoster(const ShowImage& image, const MachineSettings& machine,
                                       std::optional<double> seconds, std::string* error) {
    auto copy = std::make_unique<ShowImage>(image);
    MachineSettings settings = machine;
    settings.startTicks = 0;
    auto pc = std::make_unique<EmulatedPc>(settings);
    auto run = std::make_unique<PosterRun>(seconds);
    pc->setObserver(run.get());
    pc->loadProgram();
    Show show{*copy, *pc, run.get()};
    runShow(show);
    pc->setObserver(nullptr);
    if (!run->taken() || run->frame().width == 0) {
        if (error && seconds) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "--poster %g: the show ends by itself at %.2f s, before that", *seconds,
                          run->endSeconds());
            *error = text;
        }
        return {};
    }
    std::array<std::uint8_t, 768> palette6{};
    for (std::size_t i = 0; i < palette6.size(); ++i) {
        palette6[i] = dacFrom8(run->palette8()[i]);
    }
    return encodeIndexedPng(run->frame().width, run->frame().height, run->indices().data(),
                            palette6.data());
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) {
            v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        }
        if (n > 2) {
            v |= bytes[i + 2];
        }
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

std::vector<TextPiece> textPieces(const ShowImage& image) {
    std::vector<TextPiece> out;
    for (const ScriptPiece& piece : scriptPieces(image)) {
        TextPiece p{piece.position, {}};
        for (const char c : piece.text) {
            appendUtf8(p.text, c == '\n' ? U'\n' : cp437ToUnicode(static_cast<std::uint8_t>(c)));
        }
        out.push_back(std::move(p));
    }
    return out;
}

// As \u escapes alone: the script is ASCII, whatever character set a server says it is in.
static std::string cp437Json() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (int c = 0; c < 256; ++c) {
        const char32_t u = cp437ToUnicode(static_cast<std::uint8_t>(c));
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\' && u != '<' && u != '>' && u != '&') {
            out += static_cast<char>(u);
            continue;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(u >> shift) & 15];
        }
    }
    return out + '"';
}

std::optional<WebPageParts> builtWebPageParts() {
#ifdef MARQUEE_WEB_PAGE
    const auto text = [](const std::uint8_t* bytes, std::size_t size) {
        return std::string_view(reinterpret_cast<const char*>(bytes), size);
    };
    return WebPageParts{text(webPageHtml, webPageHtmlSize),
                        text(webPageScript, webPageScriptSize),
                        text(webCoreScript, webCoreScriptSize),
                        text(webElementScript, webElementScriptSize),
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
    return base64(packed);
}

namespace {

// The about text's head (who made the page, what it holds) goes in as text; the licences in
// full that follow it (some 9 KB as text, 4 KB deflated) go in deflated, and the page shows
// them when its "about" is opened.
struct AboutParts {
    std::string_view head;
    std::string_view licences;
};

AboutParts splitAbout(std::string_view about) {
    const std::size_t at = about.find("\n----");
    if (at == std::string_view::npos) {
        return {about, {}};
    }
    return {about.substr(0, at + 1), about.substr(at + 1)};
}

// Nothing for no text: the page then has nothing to unpack.
std::string deflateText(std::string_view text) {
    return text.empty() ? std::string()
                        : deflateBase64({reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size()});
}

}  // namespace

std::string makeWebPage(const WebPageParts& parts, const ShowImage& image,
                        const MachineSettings* screen, std::string_view title,
                        std::span<const std::uint8_t> posterPng,
                        const std::vector<std::pair<std::string, std::string>>& about) {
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
    for (const TextPiece& piece : textPieces(image)) {
        if (textJson.size() > 1) {
            textJson += ',';
        }
        textJson += '[' + std::to_string(piece.position) + ',';
        appendJsonString(textJson, piece.text);
        textJson += ']';
    }
    textJson += ']';
    const AboutParts notice = splitAbout(kWebPageAbout);
    const struct {
        std::string_view name;
        std::string value;
    } fields[] = {
        {"TITLE", escapeHtml(title)},
        {"ABOUT", escapeHtml(notice.head)},
        {"LICENCES", deflateText(notice.licences)},
        {"LICENCEBYTES", std::to_string(notice.licences.size())},
        {"META", aboutMeta(about)},
        {"TEXT", textJson},
        {"POSTER", posterPng.empty() ? std::string()
                                     : "data:image/png;base64," + base64(posterPng)},
        {"SHOW", deflateBase64({image.bytes(), kShowImageBytes})},
        {"SCREEN", screenText},
        {"PLAYER", deflateBase64(parts.wasm)},
        {"PLAYERBYTES", std::to_string(parts.wasm.size())},
        {"SPEAKER", escapeScript(compactScript(parts.speaker))},
        // The player's loader, 20 KB of code, as 8 KB in base64: the page runs it once unpacked.
        {"GLUE", deflateText(parts.player)},
        {"GLUEBYTES", std::to_string(parts.player.size())},
        {"PAGE", escapeScript("(() => {\n" + compactScript(parts.core) +
                              compactScript(parts.script) + "})();\n")},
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

std::string makeElementScript(const WebPageParts& parts) {
    const std::string_view html = parts.html;
    const auto between = [&](std::string_view open, std::string_view close) {
        const std::size_t from = html.find(open);
        const std::size_t to = from == std::string_view::npos ? from : html.find(close, from);
        return to == std::string_view::npos
                   ? std::string()
                   : std::string(html.substr(from + open.size(), to - from - open.size()));
    };
    // The page's picture, controls, text and about, with no title or poster of the page's own
    // (the element's attributes give them), and no main landmark: the page around has its own.
    const AboutParts notice = splitAbout(kWebPageAbout);
    const std::pair<std::string_view, std::string> fields[] = {
        {"@TITLE@", ""},
        {"@POSTER@", ""},
        {"@ABOUT@", escapeHtml(notice.head)},
        {"@LICENCES@", deflateText(notice.licences)},
        {"@LICENCEBYTES@", std::to_string(notice.licences.size())},
    };
    std::string markup = "<div id=\"stage\">" + between("<main id=\"stage\">", "</main>") + "</div>";
    for (const auto& [field, value] : fields) {
        for (std::size_t at = 0; (at = markup.find(field, at)) != std::string::npos;) {
            markup.replace(at, field.size(), value);
            at += value.size();
        }
    }
    const auto json = [](std::string_view s) {
        std::string out;
        appendJsonString(out, s);
        return out;
    };
    std::string out =
        "// <marquee-show src=\"SHOW\" poster controls autoplay muted loop>: plays a marquee "
        "show on any page.\n// Made by marquee pack --web --element.\n(() => {\n";
    out += escapeScript(parts.player);
    out += "\n(() => {\n'use strict';\n";
    out += "const MARQUEE_WASM = \"" + deflateBase64(parts.wasm) + "\";\n";
    out += "const MARQUEE_WASM_BYTES = " + std::to_string(parts.wasm.size()) + ";\n";
    out += "const MARQUEE_SPEAKER = " + json(compactScript(parts.speaker)) + ";\n";
    out += "const MARQUEE_STYLE = " + json(between("<style>", "</style>")) + ";\n";
    out += "const MARQUEE_MARKUP = " + json(markup) + ";\n";
    // What each byte of the show's text shows, for the text the element reads from its show.
    out += "const MARQUEE_CP437 = " + cp437Json() + ";\n";
    out += escapeScript(compactScript(parts.core) + compactScript(parts.element));
    out += "})();\n})();\n";
    return out;
}

std::string embedCode(const std::string& file, const std::string& title, bool element) {
    const std::string name = escapeHtml(std::filesystem::path(file).filename().string());
    if (element) {
        return "<script src=\"" + name + "\" defer></script>\n"
               "<marquee-show src=\"SHOW.show\" poster=\"SHOW.png\" controls "
               "style=\"width: 640px; height: 480px\"></marquee-show>\n";
    }
    return "<iframe src=\"" + name + "\" title=\"" + escapeHtml(title) +
           "\" width=\"640\" height=\"480\" allow=\"autoplay; fullscreen\" allowfullscreen "
           "style=\"border: 0\"></iframe>\n";
}

std::string webPageTitle(const std::string& showPath, const std::string& manifestTitle,
                         bool manifest) {
    if (!manifestTitle.empty()) {
        return manifestTitle;
    }
    if (showPath.empty() || showPath == "-") {
        return "marquee";
    }
    if (manifest) {
        std::error_code error;
        const std::filesystem::path folder =
            std::filesystem::absolute(showPath, error).lexically_normal().parent_path();
        if (!error && !folder.filename().empty()) {
            return folder.filename().string();
        }
    }
    const std::string stem = std::filesystem::path(showPath).stem().string();
    return stem.empty() ? "marquee" : stem;
}

}  // namespace marquee::cli
