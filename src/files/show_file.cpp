#include "files/show_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marquee {

bool readFilePrefix(const std::filesystem::path& path, std::size_t maxBytes,
                    std::vector<std::uint8_t>& bytes, std::string& error, const std::string& what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path.string() + ": is a directory" + (what.empty() ? "" : ", not " + what);
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path.string() + ": cannot read: " + std::strerror(errno);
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
    std::fclose(f);
    if (bad) {
        error = path.string() + ": cannot read: read error";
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
        std::error_code ec;
        const auto size = bytes.size() < kShowImageBytes ? bytes.size()
                                                         : std::filesystem::file_size(path, ec);
        error = path.string() + ": not a show image: it has " +
                (ec ? "more than " + std::to_string(kShowImageBytes) : std::to_string(size)) +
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

PackedShow readPackedShow(const std::filesystem::path& program) {
    std::FILE* f = std::fopen(program.c_str(), "rb");
    if (!f) {
        return {};
    }
    std::vector<std::uint8_t> tail;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0 && (end = std::ftell(f)) > 0) {
        const long want = std::min<long>(end, static_cast<long>(packedTailBytes()));
        tail.resize(static_cast<std::size_t>(want));
        if (std::fseek(f, end - want, SEEK_SET) != 0 ||
            std::fread(tail.data(), 1, tail.size(), f) != tail.size()) {
            tail.clear();
        }
    }
    std::fclose(f);
    if (tail.empty()) {
        return {};
    }
    return readPackedTail(tail, static_cast<std::uint64_t>(end));
}

}  // namespace marquee
