#include "author/about.h"

#include "author/about_table.h"
#include "files/read_file.h"

namespace marquee {

namespace {

// A sidecar is a few lines; the limit keeps a mistaken one harmless.
constexpr std::size_t kMaxSidecarBytes = 1 << 20;

}  // namespace

const std::string& About::get(std::string_view key) const {
    static const std::string none;
    for (std::size_t i = 0; i < kAboutKeys.size(); ++i) {
        if (kAboutKeys[i] == key) {
            return values[i];
        }
    }
    return none;
}

std::vector<std::pair<std::string_view, std::string>> About::given() const {
    std::vector<std::pair<std::string_view, std::string>> out;
    for (std::size_t i = 0; i < kAboutKeys.size(); ++i) {
        if (!values[i].empty()) {
            out.emplace_back(kAboutKeys[i], values[i]);
        }
    }
    return out;
}

About readAboutTable(const toml::node& node, const std::string& file,
                     std::vector<Diagnostic>& out) {
    About about;
    auto place = [&](const toml::node& n, std::string message) {
        const auto& b = n.source().begin;
        out.push_back({file, static_cast<unsigned>(b.line), static_cast<unsigned>(b.column), true,
                       std::move(message)});
    };
    const toml::table* table = node.as_table();
    if (!table) {
        place(node,
              "about must be a table: [about] with title, author, group, date, source, "
              "licence, notes");
        return about;
    }
    for (const auto& [k, v] : *table) {
        const std::string_view key = k.str();
        std::size_t i = 0;
        while (i < kAboutKeys.size() && kAboutKeys[i] != key) {
            ++i;
        }
        if (i == kAboutKeys.size()) {
            place(v, "about: unknown key '" + std::string(key) +
                         "' (about takes title, author, group, date, source, licence, notes)");
            continue;
        }
        if (const auto* s = v.as_string()) {
            about.values[i] = s->get();
        } else if (const auto* d = v.as_date()) {
            // A bare TOML date (date = 1994-03-01) reads as the text it was written as.
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", d->get().year, d->get().month,
                          d->get().day);
            about.values[i] = text;
        } else {
            place(v, "about." + std::string(key) + " must be text in quotes");
        }
    }
    return about;
}

bool readAboutFile(std::span<const std::uint8_t> bytes, const std::string& file, About& about,
                   std::string& error) {
    toml::table root;
    try {
        root = toml::parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file);
    } catch (const toml::parse_error& e) {
        const auto& b = e.source().begin;
        error = file + ":" + std::to_string(b.line) + ":" + std::to_string(b.column) + ": " +
                std::string(e.description());
        return false;
    }
    const toml::node* node = root.get("about");
    if (!node) {
        return true;
    }
    std::vector<Diagnostic> problems;
    about = readAboutTable(*node, file, problems);
    if (!problems.empty()) {
        error = problems.front().format();
        return false;
    }
    return true;
}

std::filesystem::path sidecarOf(const std::filesystem::path& show) {
    if (show.empty() || show == "-" || show.extension() == ".toml") {
        return {};
    }
    std::error_code ec;
    std::filesystem::path whole = show;
    whole += ".toml";
    if (std::filesystem::is_regular_file(whole, ec)) {
        return whole;
    }
    std::filesystem::path stem = show;
    stem.replace_extension(".toml");
    if (stem != show && std::filesystem::is_regular_file(stem, ec)) {
        return stem;
    }
    return {};
}

bool loadSidecar(const std::filesystem::path& show, About& about, std::string& error) {
    const std::filesystem::path side = sidecarOf(show);
    if (side.empty()) {
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (readFile(side, kMaxSidecarBytes, bytes, error, "a sidecar") != FileRead::ok) {
        return false;
    }
    return readAboutFile(bytes, side.string(), about, error);
}

}  // namespace marquee
