#include "cli/web_page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "live/about.h"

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

}  // namespace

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
                        const MachineSettings* screen, std::string_view title,
                        const std::vector<std::pair<std::string, std::string>>& about) {
    std::string screenText;
    if (screen) {
        std::array<std::uint8_t, kTextScreenBytes + 2> bytes{};
        std::copy(screen->textScreen.begin(), screen->textScreen.end(), bytes.begin());
        bytes[kTextScreenBytes] = screen->cursorRow;
        bytes[kTextScreenBytes + 1] = screen->cursorColumn;
        screenText = deflateBase64(bytes);
    }
    const struct {
        std::string_view name;
        std::string value;
    } fields[] = {
        {"TITLE", escapeHtml(title)},
        {"ABOUT", escapeHtml(kWebPageAbout)},
        {"META", aboutMeta(about)},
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
