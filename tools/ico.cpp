// Build-time tool: the Windows player's icon, the desktop icon's PNG images (drawn by
// tools/icon.cpp) gathered into one .ico file, each stored as the PNG it is, as Windows Vista
// and later read them.
//   marquee_ico OUT.ico IN.png...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
std::uint32_t be32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<unsigned char>(s[at + 3]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: marquee_ico OUT.ico IN.png...\n");
        return 2;
    }
    std::vector<std::string> images;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The signature, then IHDR with the width and height.
        if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0 ||
            png.compare(12, 4, "IHDR") != 0 || be32(png, 16) > 256 || be32(png, 20) > 256) {
            std::fprintf(stderr, "marquee_ico: %s: not a PNG of at most 256 x 256\n", argv[i]);
            return 1;
        }
        images.push_back(std::move(png));
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const std::string& png : images) {
        // 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(be32(png, 16) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(be32(png, 20) & 0xFF));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(png.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(png.size());
    }
    for (const std::string& png : images) {
        out.insert(out.end(), png.begin(), png.end());
    }
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "marquee_ico: %s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
