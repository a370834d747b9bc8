#include "cli/author_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/pack_trailer.h"
#include "files/show_file.h"

namespace marquee::cli {

namespace {

// Authors' files are small; a limit keeps a mistaken path (a huge file) harmless.
constexpr std::size_t kAuthorFileLimit = 64u << 20;

}  // namespace

bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    constexpr std::size_t kLimit = kAuthorFileLimit;
    if (!readFilePrefix(path, kLimit + 1, bytes, error)) {
        return false;
    }
    if (bytes.size() > kLimit) {
        error = path.string() + ": larger than 64 MB, not a show's file";
        return false;
    }
    return true;
}

BuildResult buildManifestFile(const std::filesystem::path& manifest, const BuildOptions& options,
                              OutsideFiles outside) {
    std::vector<std::uint8_t> text;
    std::string error;
    if (!readWholeFile(manifest, text, error)) {
        BuildResult r;
        r.diagnostics.push_back({manifest.string(), 0, 0, true, error.substr(error.find(": ") + 2)});
        return r;
    }
    const std::filesystem::path dir = manifest.parent_path();
    const FileReader reader = [&dir, outside](const std::string& name, std::vector<std::uint8_t>& bytes,
                                              std::string& why) {
        return readNamedFile(dir, name, outside, kAuthorFileLimit, bytes, why);
    };
    BuildResult r = buildShow(text, manifest.string(), reader, options);
    // Messages about the named files carry the path the user can open.
    for (auto& d : r.diagnostics) {
        if (d.file != manifest.string()) d.file = (dir / d.file).string();
    }
    if (!r.scriptFile.empty()) r.scriptFile = (dir / r.scriptFile).string();
    return r;
}

void addOutsideFilesFlag(CLI::App& command, bool& allow) {
    command.add_flag("--allow-outside-files", allow,
                     "Let a manifest name files outside its own folder (absolute paths, \"..\", links "
                     "leading out); by default they are refused, so that building a show someone "
                     "else wrote cannot copy your files into it");
}

void printDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    for (const auto& d : diagnostics) {
        std::fprintf(stderr, "%s\n", d.format().c_str());
    }
}

bool isManifestPath(const std::string& path) {
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".toml") == 0;
}

std::unique_ptr<ShowImage> packedShow(std::string& error) {
    PackedShow packed = readPackedShow("/proc/self/exe");
    error = packed.error;
    return std::move(packed.image);
}

}  // namespace marquee::cli
