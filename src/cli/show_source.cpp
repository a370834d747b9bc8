#include "cli/show_source.h"

#include "author/manifest_file.h"
#include "cli/author_io.h"
#include "files/show_file.h"
#include "show/builtin_show.h"

namespace marquee::cli {

std::unique_ptr<ShowImage> loadShowOrManifest(const std::string& path, std::string& error,
                                              OutsideFiles outside) {
    if (path.empty()) {
        // A packed program's own show stands in for the built-in one.
        if (auto packed = packedShow(error)) return packed;
        if (!error.empty()) return nullptr;
        auto image = std::make_unique<ShowImage>();
        copyBuiltinShow(*image);
        return image;
    }
    if (isManifestPath(path)) {
        BuildResult built = buildManifestFile(path, {}, {}, outside);
        if (!built.image) {
            for (const auto& d : built.diagnostics) {
                if (!error.empty()) error += "\n";
                error += d.format();
            }
            if (error.empty()) error = path + ": the show could not be built";
            return nullptr;
        }
        return std::move(built.image);
    }
    return readShowImageFile(path, error);
}

}  // namespace marquee::cli
