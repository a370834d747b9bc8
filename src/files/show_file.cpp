#include "files/show_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/standard_streams.h"

namespace marquee {

bool readFilePrefix(const std::filesystem::path& path, std::size_t maxBytes,
                    std::vector<std::uint8_t>& bytes, std::string& error, const std::string& what) {
    const bool standardInput = isStandardStream(path);
    const std::string name = inputName(path);
    std::error_code ec;
    if (!standardInput && std::filesystem::is_directory(path, ec)) {
        error = name + ": is a directory" + (what.empty() ? "" : ", not " + what);
        return false;
    }
    std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        error = name + ": cannot read: " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t buffer[65536];
    while (bytes.size() < maxBytes) {
        const std::size_t n =
            std::fread(buffer, 1, std::min(sizeof buffer, maxBytes - bytes.size()), f);
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    const bool bad = std::ferror(f) != 0;
    if (!standardInput) {
        std::fclose(f);
    }
    if (bad) {
        error = name + ": cannot read: read error";
        return false;
    }
    return true;
}

std::unique_ptr<ShowImage> loadShowFile(const std::filesystem::path& path, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readFilePrefix(path, kShowImageBytes + 1, bytes, error, "a show file")) {
        return nullptr;
    }
    if (bytes.size() != kShowImageBytes) {
        // Only one byte past the size was read; a file's full size comes from the file system.
        std::string size = std::to_string(bytes.size());
        if (bytes.size() > kShowImageBytes) {
            std::error_code ec;
            const auto full = isStandardStream(path) ? 0 : std::filesystem::file_size(path, ec);
            size = isStandardStream(path) || ec ? "more than " + std::to_string(kShowImageBytes)
                                                : std::to_string(full);
        }
        error = inputName(path) + ": not a show image: it has " + size +
                " bytes, a show image has exactly " + std::to_string(kShowImageBytes);
        return nullptr;
    }
    auto image = std::make_unique<ShowImage>();
    std::memcpy(image->bytes(), bytes.data(), kShowImageBytes);
    return image;
}

std::unique_ptr<ShowImage> builtinShowImage() {
    auto image = std::make_unique<ShowImage>();
    buildBuiltinShow(*image);
    return image;
}

}  // namespace marquee
