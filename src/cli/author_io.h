// The authoring commands' dealings with files: manifests built from disk, diagnostics printed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "author/manifest.h"

namespace marquee::cli {

bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Builds a manifest from disk; the files it names are found relative to its folder. Paths in
// messages are as the user would type them (the manifest's folder joined to the name).
BuildResult buildManifestFile(const std::filesystem::path& manifest, const BuildOptions& options = {});

void printDiagnostics(const std::vector<Diagnostic>& diagnostics);

bool isManifestPath(const std::string& path);

}  // namespace marquee::cli
