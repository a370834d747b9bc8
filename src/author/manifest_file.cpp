#include "author/manifest_file.h"

#include <algorithm>

#include "files/read_file.h"
#include "files/standard_streams.h"

namespace marquee {

BuildResult buildManifestFile(const std::filesystem::path& manifest, const BuildOptions& options,
                              const SuppliedFile& supplied, OutsideFiles outside) {
    std::vector<std::uint8_t> text;
    std::string error;
    const std::string manifestName = inputName(manifest);
    // Opened as the files it names are: a pipe put in its place (while `run --watch` reads it
    // again and again) must not stop everything until a writer comes.
    if (readFile(manifest, kMaxAuthorFileBytes, text, error, {}, FileKinds::ordinary) !=
        FileRead::ok) {
        BuildResult r;
        r.diagnostics.push_back({manifestName, 0, 0, true, error.substr(error.find(": ") + 2)});
        return r;
    }
    // From standard input, the files it names are found from the current directory (and, unless
    // allowed, only inside it). A file the manifest names "-" is that file, never standard input.
    const std::filesystem::path dir = isStandardStream(manifest) ? "" : manifest.parent_path();
    const FileReader reader = [&dir, &supplied, outside](const std::string& name,
                                                         std::vector<std::uint8_t>& bytes,
                                                         std::string& why) {
        if (supplied && supplied(name, bytes)) {
            return true;
        }
        return readNamedFile(dir, name, outside, kMaxAuthorFileBytes, bytes, why);
    };
    BuildResult r = buildShow(text, manifestName, reader, options);
    // Messages about the named files carry the path the user can open.
    for (auto& d : r.diagnostics) {
        if (std::find(r.inputs.begin(), r.inputs.end(), d.file) != r.inputs.end()) {
            d.file = (dir / d.file).string();
        }
    }
    if (!r.scriptFile.empty()) {
        r.scriptFile = (dir / r.scriptFile).string();
    }
    return r;
}

bool isManifestPath(const std::string& path) {
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".toml") == 0;
}

}  // namespace marquee
