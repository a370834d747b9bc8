// The authoring commands' dealings with files: manifests built from disk, diagnostics printed,
// shows carried inside a packed executable.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "author/manifest.h"
#include "files/named_file.h"

namespace marquee::cli {

bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Builds a manifest from disk; the files it names are found relative to its folder, and only
// there unless `outside` allows them anywhere. Paths in messages are as the user would type
// them (the manifest's folder joined to the name).
BuildResult buildManifestFile(const std::filesystem::path& manifest, const BuildOptions& options = {},
                              OutsideFiles outside = OutsideFiles::refuse);

// The --allow-outside-files flag of every command that reads a manifest.
void addOutsideFilesFlag(CLI::App& command, bool& allow);
inline OutsideFiles outsideFiles(bool allow) { return allow ? OutsideFiles::allow : OutsideFiles::refuse; }

void printDiagnostics(const std::vector<Diagnostic>& diagnostics);

bool isManifestPath(const std::string& path);

// The show image carried by this executable when it was made by `marquee pack`: null when it
// carries none; null with `error` set when it carries a damaged one.
std::unique_ptr<ShowImage> packedShow(std::string& error);

}  // namespace marquee::cli
