#include "files/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "files/atomic_file.h"
#include "platform/monitor.h"

namespace marquee {

namespace {

enum class Pixels { indexed, rgb, rgba };

bool writePng(const std::filesystem::path& path, int width, int height, Pixels kind,
              const std::uint8_t* data, const std::uint8_t* palette6, std::string& error) {
    const bool indexed = kind == Pixels::indexed;
    AtomicFile out;
    if (!out.open(path, error)) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = path.string() + ": out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path.string() + ": cannot write PNG";
        return false;
    }
    png_init_io(png, out.file());
    // Fast compression: captures are many and large; their size matters less than speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 indexed                ? PNG_COLOR_TYPE_PALETTE
                 : kind == Pixels::rgb ? PNG_COLOR_TYPE_RGB
                                       : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    if (indexed) {
        for (int i = 0; i < 256; ++i) {
            plte[i].red = dacTo8(palette6[i * 3]);
            plte[i].green = dacTo8(palette6[i * 3 + 1]);
            plte[i].blue = dacTo8(palette6[i * 3 + 2]);
        }
        png_set_PLTE(png, info, plte, 256);
    }
    png_write_info(png, info);
    const std::size_t stride =
        static_cast<std::size_t>(width) * (indexed ? 1 : kind == Pixels::rgb ? 3 : 4);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, data + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.commit(error);
}

}  // namespace

bool writeIndexedPng(const std::filesystem::path& path, int width, int height,
                     const std::uint8_t* pixels, const std::uint8_t* palette6, std::string& error) {
    return writePng(path, width, height, Pixels::indexed, pixels, palette6, error);
}

bool writeRgbPng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgb,
                 std::string& error) {
    return writePng(path, width, height, Pixels::rgb, rgb, nullptr, error);
}

bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::uint8_t* rgba, std::string& error) {
    return writePng(path, width, height, Pixels::rgba, rgba, nullptr, error);
}

}  // namespace marquee
