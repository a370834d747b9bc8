#include "cli/show_source.h"

#include "host/show_file.h"

namespace marquee::cli {

std::unique_ptr<ShowImage> loadShowSource(const std::string& path, std::string& error) {
    if (path.empty()) {
        return builtinShowImage();
    }
    return loadShowFile(path, error);
}

}  // namespace marquee::cli
