// The gallery, index.html: a page of static HTML that works from disk with no network, one
// item a show, and a few lines of script that hide the items a search does not match. Every
// text of a show (its title, [about] fields, script) goes into the page escaped, as text: it
// never becomes markup, and the page's policy lets no script run but its own.
#include <map>
#include <string>

#include "catalog/catalog.h"
#include "files/checksums.h"

namespace marquee {

namespace {

constexpr const char* kStyle = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 0; background: #111; color: #ddd; }
header { position: sticky; top: 0; background: #222; padding: 0.6em 1em; display: flex;
  flex-wrap: wrap; gap: 0.5em 1em; align-items: baseline; border-bottom: 1px solid #333; }
h1 { font-size: 1.2em; margin: 0; }
input { font: inherit; padding: 0.2em 0.4em; min-width: 18em; }
a { color: #8cf; }
ul { list-style: none; margin: 0; padding: 1em; display: grid; gap: 1em;
  grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); }
li { background: #1b1b1b; padding: 10px; border: 1px solid #333; }
li[hidden] { display: none; }
li img { display: block; width: 200px; height: 150px; image-rendering: pixelated; }
h2 { font-size: 1em; margin: 0.4em 0 0.2em; overflow-wrap: anywhere; }
p { margin: 0.1em 0; font-size: 0.85em; overflow-wrap: anywhere; }
.sha { font-family: monospace; color: #999; }
#none { padding: 0 1em; }
)";

constexpr const char* kScript = R"(
'use strict';
const input = document.getElementById('search');
const items = Array.from(document.querySelectorAll('#shows > li'));
const texts = items.map((li) => li.dataset.search.toLowerCase());
const count = document.getElementById('count');
const none = document.getElementById('none');
function update() {
  const words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
  let shown = 0;
  items.forEach((li, i) => {
    const hit = words.every((w) => texts[i].includes(w));
    li.hidden = !hit;
    if (hit) shown += 1;
  });
  count.textContent = words.length ? `${shown} of ${items.length}` : '';
  none.hidden = shown > 0 || items.length === 0;
}
input.addEventListener('input', update);
update();
)";

// A CSP source of an inline element: its SHA-256 in base64.
std::string cspHash(std::string_view text) {
    const std::string hex =
        sha256Hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (n > 1) {
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        }
        if (n > 2) {
            v |= static_cast<std::uint8_t>(bytes[i + 2]);
        }
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return "'sha256-" + out + "'";
}

std::string sizeText(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), "\u202f");
    }
    return digits + " bytes";
}

}  // namespace

std::string escapeHtmlText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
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

std::string galleryPage(const std::vector<EntryRecord>& records,
                        const std::vector<CatalogSource>& sources, std::size_t problems) {
    std::map<std::string, const CatalogSource*> first;
    std::map<std::string, int> copies;
    for (const CatalogSource& c : sources) {
        first.emplace(c.show, &c);
        ++copies[c.show];
    }
    const std::string n = std::to_string(records.size()) + (records.size() == 1 ? " show" : " shows");
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src 'self'; style-src " +
        cspHash(kStyle) + "; script-src " + cspHash(kScript) +
        "\">\n<title>marquee catalog: " + n + "</title>\n<style>" + kStyle +
        "</style>\n</head>\n<body>\n<header>\n<h1>" + n +
        "</h1>\n<input type=\"search\" id=\"search\" placeholder=\"Search text and settings\" "
        "aria-label=\"Search the shows' text and settings\">\n<span id=\"count\"></span>\n"
        "<a href=\"problems.txt\">" +
        std::to_string(problems) + (problems == 1 ? " file" : " files") +
        " that are no show</a>\n<a href=\"catalog.csv\">catalog.csv</a>\n"
        "<a href=\"catalog.json\">catalog.json</a>\n</header>\n<ul id=\"shows\">\n";
    for (const EntryRecord& r : records) {
        const std::string d = "shows/" + r.dir + "/";
        const std::string open = r.page ? d + "show.html" : d + "sheet.png";
        out += "<li data-search=\"" + escapeHtmlText(r.search) + "\">\n<a href=\"" + open +
               "\"><img src=\"" + d + "thumbnail.png\" width=\"200\" height=\"150\" alt=\"\" " +
               "loading=\"lazy\"></a>\n<h2><a href=\"" + open + "\">" + escapeHtmlText(r.title) +
               "</a></h2>\n";
        const std::string& by =
            !r.about.get("author").empty() ? r.about.get("author") : r.about.get("group");
        std::string facts;
        if (!by.empty()) {
            facts += "by " + escapeHtmlText(by) + " · ";
        }
        if (!r.about.get("date").empty()) {
            facts += escapeHtmlText(r.about.get("date")) + " · ";
        }
        const auto f = first.find(r.sha256);
        if (f != first.end()) {
            facts += sizeText(f->second->checksums.size) + " · ";
        }
        facts += r.passSeconds.empty() ? "endless script" : r.passSeconds + " s a pass";
        const int c = copies[r.sha256];
        if (c > 1) {
            facts += " · " + std::to_string(c) + " copies";
        }
        out += "<p>" + facts + "</p>\n<p class=\"sha\" title=\"SHA-256\">" + r.sha256 +
               "</p>\n<p><a href=\"" + d + "preview.gif\">preview</a> · <a href=\"" + d +
               "sheet.png\">sheet</a> · <a href=\"" + d + "captions.vtt\">captions</a> · <a href=\"" +
               d + "info.json\">info</a></p>\n</li>\n";
    }
    out += "</ul>\n<p id=\"none\" hidden>No show matches.</p>\n<script>" + std::string(kScript) +
           "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace marquee
