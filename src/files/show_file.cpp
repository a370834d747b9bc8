#include "files/show_file.h"

#include <cstring>
#include <system_error>
#include <vector>

#include "files/read_file.h"

namespace marquee {

std::unique_ptr<ShowImage> readShowImageFile(const std::filesystem::path& path, std::string& error) {
    std::vector<std::uint8_t> bytes;
    const FileRead read = readFile(path, kShowImageBytes, bytes, error, "a show file");
    if (read == FileRead::failed) {
        return nullptr;
    }
    if (read == FileRead::tooLarge || bytes.size() != kShowImageBytes) {
        std::error_code ec;
        const auto size = read == FileRead::ok ? bytes.size() : std::filesystem::file_size(path, ec);
        error = path.string() + ": not a show image: it has " +
                (ec ? "more than " + std::to_string(kShowImageBytes) : std::to_string(size)) +
                " bytes, a show image has exactly " + std::to_string(kShowImageBytes);
        return nullptr;
    }
    auto image = std::make_unique<ShowImage>();
    std::memcpy(image->bytes(), bytes.data(), kShowImageBytes);
    return image;
}

}  // namespace marquee
