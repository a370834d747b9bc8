/*
 * Supplies show images, either read from a file or built in. A file is accepted only if its size
 * is exactly that of a show image; its contents are not examined here. Failures return null and
 * leave a message in error.
 */
#include "host/show_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marquee {

std::unique_ptr<ShowImage> loadShowFile(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path.string() + ": is a directory, not a show file";
        return nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path.string() + ": cannot read: " + std::strerror(errno);
        return nullptr;
    }
    auto image = std::make_unique<ShowImage>();
    const std::size_t got = std::fread(image->bytes(), 1, kShowImageBytes, f);
    const bool readError = std::ferror(f) != 0;
    // A full read could also be the start of a longer file, so one more byte is tried.
    const bool longer = got == kShowImageBytes && std::fgetc(f) != EOF;
    // The true size is needed only for the message below.
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    if (readError) {
        error = path.string() + ": cannot read: read error";
        return nullptr;
    }
    if (got != kShowImageBytes || longer) {
        error = path.string() + ": not a show image: it has " + std::to_string(size) +
                " bytes, a show image has exactly " + std::to_string(kShowImageBytes);
        return nullptr;
    }
    return image;
}

std::unique_ptr<ShowImage> builtinShowImage() {
    auto image = std::make_unique<ShowImage>();
    buildBuiltinShow(*image);
    return image;
}

}  // namespace marquee
