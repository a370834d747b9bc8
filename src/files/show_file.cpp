#include "files/show_file.h"

#include <cstring>
#include <system_error>
#include <vector>

#include "files/standard_streams.h"

namespace marquee {

std::unique_ptr<ShowImage> readShowImageFile(const std::filesystem::path& path, std::string& error,
                                             FileKinds kinds) {
    std::vector<std::uint8_t> bytes;
    const FileRead read = readFile(path, kShowImageBytes, bytes, error, "a show file", kinds);
    if (read == FileRead::failed) {
        return nullptr;
    }
    if (read == FileRead::tooLarge || bytes.size() != kShowImageBytes) {
        // Past the limit, the size comes from the file system; standard input has none.
        std::error_code ec = isStandardStream(path) ? std::make_error_code(std::errc::invalid_seek)
                                                    : std::error_code();
        const auto size = read == FileRead::ok ? bytes.size()
                          : ec                 ? 0
                                               : std::filesystem::file_size(path, ec);
        error = inputName(path) + ": not a show image: it has " +
                (ec ? "more than " + std::to_string(kShowImageBytes) : std::to_string(size)) +
                " bytes, a show image has exactly " + std::to_string(kShowImageBytes);
        return nullptr;
    }
    auto image = std::make_unique<ShowImage>();
    std::memcpy(image->bytes(), bytes.data(), kShowImageBytes);
    return image;
}

}  // namespace marquee
