#include "cli/author_io.h"

#include <cstdio>
#include <cstring>

namespace marquee::cli {

namespace {

constexpr char kPackMagic[16] = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-', 'S', 'H', 'O', 'W', '-', 'v', '1', '\n'};
constexpr std::size_t kTrailerBytes = kShowImageBytes + 16 + 8;

std::uint32_t fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

}  // namespace

std::vector<std::uint8_t> packTrailer(const ShowImage& image) {
    std::vector<std::uint8_t> out(kTrailerBytes);
    std::memcpy(out.data(), image.bytes(), kShowImageBytes);
    std::memcpy(out.data() + kShowImageBytes, kPackMagic, 16);
    const std::uint32_t sum = fnv1a(image.bytes(), kShowImageBytes);
    const std::uint32_t size = kShowImageBytes;
    for (std::size_t i = 0; i < 4; ++i) {
        out[kShowImageBytes + 16 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        out[kShowImageBytes + 20 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
    return out;
}

std::unique_ptr<ShowImage> packedShow(std::string& error) {
    std::FILE* f = std::fopen("/proc/self/exe", "rb");
    if (!f) return nullptr;
    std::unique_ptr<ShowImage> image;
    std::uint8_t tail[24];
    if (std::fseek(f, -24, SEEK_END) == 0 && std::fread(tail, 1, 24, f) == 24 &&
        std::memcmp(tail, kPackMagic, 16) == 0) {
        const std::uint32_t size = tail[16] | (tail[17] << 8) | (tail[18] << 16) | (std::uint32_t{tail[19]} << 24);
        const std::uint32_t sum = tail[20] | (tail[21] << 8) | (tail[22] << 16) | (std::uint32_t{tail[23]} << 24);
        image = std::make_unique<ShowImage>();
        if (size != kShowImageBytes || std::fseek(f, -static_cast<long>(kTrailerBytes), SEEK_END) != 0 ||
            std::fread(image->bytes(), 1, kShowImageBytes, f) != kShowImageBytes ||
            fnv1a(image->bytes(), kShowImageBytes) != sum) {
            error = "the show packed into this program is damaged (size or checksum wrong)";
            image.reset();
        }
    }
    std::fclose(f);
    return image;
}

}  // namespace marquee::cli
