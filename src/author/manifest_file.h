// A show manifest built from disk, as the commands and the build-time tool do it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "author/manifest.h"
#include "files/named_file.h"

namespace marquee {

// Authors' files are small; the limit keeps a mistaken path (a device, a huge file) harmless.
inline constexpr std::size_t kMaxAuthorFileBytes = std::size_t{64} << 20;

// Files the caller supplies itself instead of reading them: true, with `bytes` set, for a
// name (as the manifest writes it) it has.
using SuppliedFile = std::function<bool(const std::string& name, std::vector<std::uint8_t>& bytes)>;

// Builds the manifest at `manifest`; the files it names are found relative to its folder,
// unless `supplied` has them, and only inside it unless `outside` allows them anywhere (see
// files/named_file.h). Paths in messages are as the user would type them (the manifest's
// folder joined to the name).
BuildResult buildManifestFile(const std::filesystem::path& manifest,
                              const BuildOptions& options = {}, const SuppliedFile& supplied = {},
                              OutsideFiles outside = OutsideFiles::refuse);

// Whether a path names a manifest (SHOW.toml) rather than a show file.
bool isManifestPath(const std::string& path);

}  // namespace marquee
