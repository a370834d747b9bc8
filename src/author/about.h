// What a show is, for the people who keep it: the [about] table of a manifest, or of a sidecar
// NAME.toml beside a show file that has no manifest. Every export with room for text carries
// it (info, PNG tEXt, GIF comment, MP4 tags).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "author/diagnostic.h"

namespace marquee {

// The keys of [about], in the order every export gives them.
inline constexpr std::array<std::string_view, 7> kAboutKeys = {"title",  "author",  "group", "date",
                                                               "source", "licence", "notes"};

struct About {
    std::array<std::string, kAboutKeys.size()> values{};  // by kAboutKeys; empty: not given

    bool empty() const {
        for (const auto& v : values) {
            if (!v.empty()) {
                return false;
            }
        }
        return true;
    }
    const std::string& get(std::string_view key) const;
    // The keys given, with their values, in order.
    std::vector<std::pair<std::string_view, std::string>> given() const;
};

// A sidecar: a TOML file whose [about] table is read (anything else in it is left alone, so
// that a show's own manifest beside it serves too). False with `error` set when it is not TOML.
bool readAboutFile(std::span<const std::uint8_t> bytes, const std::string& file, About& about,
                   std::string& error);

// The sidecar of a show file, if there is one: NAME.EXT.toml, else NAME.toml beside it (for
// NAME.show that is the manifest that built it). Empty when there is none.
std::filesystem::path sidecarOf(const std::filesystem::path& show);

// Loads the sidecar of `show` into `about`; true when there was none or it was read, false with
// `error` set when one is there and cannot be read.
bool loadSidecar(const std::filesystem::path& show, About& about, std::string& error);

}  // namespace marquee
