/*
 * Reads authors' files from disk and builds a manifest out of them. buildManifestFile() reads the
 * manifest itself, then gives buildShow() a reader that looks up every further file beside the
 * manifest, and afterwards puts the same folder before the names in the result. Failures come back
 * as diagnostics or an error string, not as exceptions thrown here.
 */
#include "cli/author_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/show_file.h"

namespace marquee::cli {

bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Authors' files are small; a limit keeps a mistaken path (a device, a huge file) harmless.
    constexpr std::size_t kLimit = 64u << 20;
    // One byte more than the limit is asked for, so that a file of exactly 64 MB passes and a
    // longer one shows itself.
    if (!readFilePrefix(path, kLimit + 1, bytes, error)) {
        return false;
    }
    if (bytes.size() > kLimit) {
        error = path.string() + ": larger than 64 MB, not a show's file";
        return false;
    }
    return true;
}

BuildResult buildManifestFile(const std::filesystem::path& manifest, const BuildOptions& options) {
    std::vector<std::uint8_t> text;
    std::string error;
    if (!readWholeFile(manifest, text, error)) {
        BuildResult r;
        // The diagnostic names the file in its own field, so the path before the first ": " is cut
        // from the message.
        r.diagnostics.push_back({manifest.string(), 0, 0, true, error.substr(error.find(": ") + 2)});
        return r;
    }
    const std::filesystem::path dir = manifest.parent_path();
    const FileReader reader = [&dir](const std::string& name, std::vector<std::uint8_t>& bytes, std::string& why) {
        // An absolute name replaces the folder, as path's / does.
        const std::filesystem::path p = dir / name;
        return readWholeFile(p, bytes, why);
    };
    BuildResult r = buildShow(text, manifest.string(), reader, options);
    // Messages about the named files carry the path the user can open.
    for (auto& d : r.diagnostics) {
        // Messages about the manifest already carry its full path; joining again would double the
        // folder.
        if (d.file != manifest.string()) d.file = (dir / d.file).string();
    }
    if (!r.scriptFile.empty()) r.scriptFile = (dir / r.scriptFile).string();
    return r;
}

void printDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    for (const auto& d : diagnostics) {
        std::fprintf(stderr, "%s\n", d.format().c_str());
    }
}

bool isManifestPath(const std::string& path) {
    // The length test comes first because the subtraction would wrap on a shorter name. The match
    // is case-sensitive: "a.TOML" is no manifest.
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".toml") == 0;
}

}  // namespace marquee::cli
