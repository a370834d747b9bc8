#include "files/show_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "files/standard_streams.h"

namespace marquee {

namespace {

// The files a show is made from, told by their first bytes: given one of them where a show
// belongs, the author is told what it is and how a show is made from it.
const char* madeFromKind(const std::uint8_t* head, std::size_t n) {
    auto starts = [&](const char* sig, std::size_t len, std::size_t at = 0) {
        return n >= at + len && std::memcmp(head + at, sig, len) == 0;
    };
    if (starts("\x89PNG", 4)) {
        return "a PNG picture";
    }
    if (starts("\xFF\xD8\xFF", 3)) {
        return "a JPEG picture";
    }
    if (starts("GIF8", 4)) {
        return "a GIF picture";
    }
    if (starts("BM", 2) && n >= 14) {
        return "a BMP picture";
    }
    if (starts("FORM", 4) && (starts("ILBM", 4, 8) || starts("PBM ", 4, 8))) {
        return "an ILBM picture";
    }
    if (n >= 4 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1) {
        return "a PCX picture";
    }
    if (starts("MThd", 4)) {
        return "a MIDI tune";
    }
    return nullptr;
}

// The first bytes of the file at `path`, for telling what it is; none from standard input or
// a pipe, which cannot be read twice (and whose opening would wait for a writer).
std::size_t headOf(const std::filesystem::path& path, std::uint8_t* head, std::size_t size) {
    std::error_code ec;
    if (isStandardStream(path) || !std::filesystem::is_regular_file(path, ec)) {
        return 0;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return 0;
    }
    const std::size_t n = std::fread(head, 1, size, f);
    std::fclose(f);
    return n;
}

}  // namespace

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
        std::uint8_t head[16] = {};
        const std::size_t n = read == FileRead::ok ? std::min(bytes.size(), sizeof head)
                                                   : headOf(path, head, sizeof head);
        if (read == FileRead::ok) {
            std::memcpy(head, bytes.data(), n);
        }
        if (const char* kind = madeFromKind(head, n)) {
            const std::string name = path.filename().string();
            error = inputName(path) + ": " + kind +
                    ", not a show; a show is built from a manifest that names it (`" +
                    (std::string(kind).find("picture") != std::string::npos ? "picture" : "tune") +
                    " = \"" + name +
                    "\"` in SHOW.toml) and is run as `marquee run SHOW.toml`; `marquee new DIR` "
                    "writes a manifest to start from";
            return nullptr;
        }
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
