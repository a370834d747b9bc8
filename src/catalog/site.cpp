#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "catalog/catalog.h"
#include "catalog/site_text.h"
#include "files/atomic_file.h"
#include "files/read_file.h"

namespace marquee {

namespace fs = std::filesystem;

namespace {

std::string escapeField(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescapeField(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        out.push_back(unescapeField(line.substr(at, tab == std::string_view::npos ? line.npos
                                                                                  : tab - at)));
        if (tab == std::string_view::npos) {
            return out;
        }
        at = tab + 1;
    }
}

template <typename Each>
void eachLine(std::string_view text, Each each) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        each(fieldsOf(text.substr(at, end - at)));
        at = end + 1;
    }
}

void line(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const std::string_view f : fields) {
        if (!first) {
            out += '\t';
        }
        first = false;
        out += escapeField(f);
    }
    out += '\n';
}

constexpr const char* kRecordMagic = "marquee-catalog-entry";
constexpr const char* kStateMagic = "marquee-catalog-state";

}  // namespace

std::string entryRecordText(const EntryRecord& r) {
    std::string out;
    line(out, {kRecordMagic, "1"});
    line(out, {"stamp", r.stamp});
    line(out, {"sha256", r.sha256});
    line(out, {"dir", r.dir});
    line(out, {"name", r.name});
    line(out, {"title", r.title});
    for (const auto& [k, v] : r.about.given()) {
        line(out, {"about", k, v});
    }
    line(out, {"passSeconds", r.passSeconds});
    line(out, {"search", r.search});
    line(out, {"page", r.page ? "1" : "0"});
    line(out, {"end"});  // a record cut short has none
    return out;
}

std::optional<EntryRecord> parseEntryRecord(std::string_view text) {
    EntryRecord r;
    bool magic = false;
    bool ended = false;
    eachLine(text, [&](const std::vector<std::string>& f) {
        const std::string& k = f[0];
        const std::string v = f.size() > 1 ? f[1] : std::string();
        if (k == kRecordMagic) {
            magic = v == "1";
        } else if (k == "stamp") {
            r.stamp = v;
        } else if (k == "sha256") {
            r.sha256 = v;
        } else if (k == "dir") {
            r.dir = v;
        } else if (k == "name") {
            r.name = v;
        } else if (k == "title") {
            r.title = v;
        } else if (k == "about" && f.size() > 2) {
            for (std::size_t i = 0; i < kAboutKeys.size(); ++i) {
                if (kAboutKeys[i] == v) {
                    r.about.values[i] = f[2];
                }
            }
        } else if (k == "passSeconds") {
            r.passSeconds = v;
        } else if (k == "search") {
            r.search = v;
        } else if (k == "page") {
            r.page = v == "1";
        } else if (k == "end") {
            ended = true;
        }
    });
    if (!magic || !ended || r.stamp.empty() || r.sha256.size() != 64 || r.dir.empty()) {
        return std::nullopt;
    }
    return r;
}

std::string siteStateText(const SiteState& s) {
    std::string out;
    line(out, {kStateMagic, "1"});
    line(out, {"marquee", s.version});
    line(out, {"shard", std::to_string(s.shard), std::to_string(s.shards)});
    for (const CatalogSource& c : s.sources) {
        line(out, {"source", c.show, c.name, c.file, c.entry, std::to_string(c.entryIndex), c.kind,
                   std::to_string(c.checksums.size), c.checksums.md5, c.checksums.sha1,
                   c.checksums.sha256, c.checksums.crc32, c.sidecar});
    }
    for (const CatalogProblem& p : s.problems) {
        line(out, {"problem", p.name, p.why});
    }
    line(out, {"end"});
    return out;
}

std::optional<SiteState> parseSiteState(std::string_view text) {
    SiteState s;
    bool magic = false;
    bool ended = false;
    bool bad = false;
    eachLine(text, [&](const std::vector<std::string>& f) {
        const std::string& k = f[0];
        try {
            if (k == kStateMagic) {
                magic = f.size() == 2 && f[1] == "1";
            } else if (k == "marquee" && f.size() == 2) {
                s.version = f[1];
            } else if (k == "shard" && f.size() == 3) {
                s.shard = static_cast<unsigned>(std::stoul(f[1]));
                s.shards = static_cast<unsigned>(std::stoul(f[2]));
            } else if (k == "source" && f.size() == 13) {
                CatalogSource c;
                c.show = f[1];
                c.name = f[2];
                c.file = f[3];
                c.entry = f[4];
                c.entryIndex = std::stoull(f[5]);
                c.kind = f[6];
                c.checksums.size = std::stoull(f[7]);
                c.checksums.md5 = f[8];
                c.checksums.sha1 = f[9];
                c.checksums.sha256 = f[10];
                c.checksums.crc32 = f[11];
                c.sidecar = f[12];
                if (c.show.size() != 64) {
                    bad = true;
                }
                s.sources.push_back(std::move(c));
            } else if (k == "problem" && f.size() == 3) {
                s.problems.push_back({f[1], f[2]});
            } else if (k == "end") {
                ended = true;
            } else {
                bad = true;
            }
        } catch (const std::exception&) {
            bad = true;
        }
    });
    if (!magic || !ended || bad || s.shard < 1 || s.shard > s.shards) {
        return std::nullopt;
    }
    return s;
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string csvField(std::string_view s) {
    std::string out = "\"";
    if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' ||
                       static_cast<unsigned char>(s[0]) < 0x20)) {
        out += '\'';
    }
    for (const char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

bool readSiteState(const fs::path& site, SiteState& state, std::string& error) {
    std::vector<std::uint8_t> bytes;
    const fs::path file = site / "catalog.state";
    if (readFile(file, std::size_t{1} << 30, bytes, error, "a catalog's state",
                 FileKinds::ordinary) != FileRead::ok) {
        return false;
    }
    auto parsed = parseSiteState({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!parsed) {
        error = file.string() + ": not a catalog's state, or cut short";
        return false;
    }
    state = std::move(*parsed);
    return true;
}

namespace {

std::string catalogJson(const SiteState& state, const std::vector<EntryRecord>& records) {
    std::multimap<std::string, const CatalogSource*> bySha;
    for (const CatalogSource& c : state.sources) {
        bySha.emplace(c.show, &c);
    }
    const auto orNull = [](const std::string& s) { return s.empty() ? "null" : jsonString(s); };
    std::string out = "{\"schema\":1,\"marquee\":" + jsonString(state.version) + ",\"shows\":[";
    bool firstShow = true;
    for (const EntryRecord& r : records) {
        out += firstShow ? "\n" : ",\n";
        firstShow = false;
        const std::string folder = "shows/" + r.dir + "/";
        out += "{\"sha256\":" + jsonString(r.sha256) + ",\"folder\":" + jsonString(folder) +
               ",\"title\":" + jsonString(r.title) + ",\"name\":" + jsonString(r.name) +
               ",\"about\":{";
        bool first = true;
        for (const auto& [k, v] : r.about.given()) {
            out += (first ? "" : ",") + jsonString(k) + ":" + jsonString(v);
            first = false;
        }
        out += "},\"passSeconds\":" + (r.passSeconds.empty() ? "null" : r.passSeconds);
        out += ",\"page\":" + (r.page ? jsonString(folder + "show.html") : std::string("null"));
        out += ",\"sources\":[";
        first = true;
        const auto [from, to] = bySha.equal_range(r.sha256);
        for (auto it = from; it != to; ++it) {
            const CatalogSource& c = *it->second;
            out += first ? "" : ",";
            first = false;
            const std::string archive =
                c.entry.empty() ? std::string() : c.name.substr(0, c.name.size() - c.entry.size() - 1);
            out += "{\"name\":" + jsonString(c.name) + ",\"archive\":" + orNull(archive) +
                   ",\"entry\":" + orNull(c.entry) + ",\"kind\":" + jsonString(c.kind) +
                   ",\"size\":" + std::to_string(c.checksums.size) +
                   ",\"md5\":" + jsonString(c.checksums.md5) +
                   ",\"sha1\":" + jsonString(c.checksums.sha1) +
                   ",\"sha256\":" + jsonString(c.checksums.sha256) +
                   ",\"crc32\":" + jsonString(c.checksums.crc32) +
                   ",\"sidecar\":" + orNull(c.sidecar) + "}";
        }
        out += "]}";
    }
    out += "\n],\"problems\":[";
    bool first = true;
    for (const CatalogProblem& p : state.problems) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"name\":" + jsonString(p.name) + ",\"why\":" + jsonString(p.why) + "}";
    }
    out += "\n]}\n";
    return out;
}

std::string catalogCsv(const SiteState& state, const std::vector<EntryRecord>& records) {
    std::map<std::string, const EntryRecord*> bySha;
    for (const EntryRecord& r : records) {
        bySha[r.sha256] = &r;
    }
    std::string out =
        "show_sha256,folder,title,name,archive,entry,kind,size,md5,sha1,sha256,crc32,sidecar\r\n";
    std::vector<const CatalogSource*> rows;
    for (const CatalogSource& c : state.sources) {
        if (bySha.count(c.show)) {
            rows.push_back(&c);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CatalogSource* a, const CatalogSource* b) {
        return a->show < b->show;
    });
    for (const CatalogSource* c : rows) {
        const EntryRecord& r = *bySha[c->show];
        const std::string archive =
            c->entry.empty() ? std::string() : c->name.substr(0, c->name.size() - c->entry.size() - 1);
        const std::string fields[] = {r.sha256,
                                      "shows/" + r.dir + "/",
                                      r.title,
                                      c->name,
                                      archive,
                                      c->entry,
                                      c->kind,
                                      std::to_string(c->checksums.size),
                                      c->checksums.md5,
                                      c->checksums.sha1,
                                      c->checksums.sha256,
                                      c->checksums.crc32,
                                      c->sidecar};
        bool first = true;
        for (const std::string& f : fields) {
            out += (first ? "" : ",") + csvField(f);
            first = false;
        }
        out += "\r\n";
    }
    return out;
}

std::string problemsText(const SiteState& state) {
    std::string out;
    for (const CatalogProblem& p : state.problems) {
        out += p.name + ": " + p.why + "\n";
    }
    return out;
}

bool isEntryName(const std::string& leaf) {
    return (leaf.size() == kEntryNameDigits || leaf.size() == 64) &&
           std::all_of(leaf.begin(), leaf.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool writeSite(const fs::path& site, const SiteState& state,
               const std::vector<EntryRecord>& records, std::string& error) {
    std::set<std::string> keep;
    for (const EntryRecord& r : records) {
        keep.insert(r.dir);
    }
    std::error_code ec;
    for (fs::directory_iterator it(site / "shows", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (isEntryName(leaf) && !keep.count(leaf) && inShard(leaf, state.shard, state.shards)) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
        }
    }
    const std::string files[][2] = {
        {"catalog.json", catalogJson(state, records)},
        {"catalog.csv", catalogCsv(state, records)},
        {"problems.txt", problemsText(state)},
        {"index.html", galleryPage(records, state.sources, state.problems.size())},
        // Last: a site whose state is there has all the rest.
        {"catalog.state", siteStateText(state)},
    };
    for (const auto& [name, text] : files) {
        if (!writeFileAtomically(site / name, text.data(), text.size(), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace marquee
