#include "files/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "files/atomic_file.h"
#include "platform/monitor.h"

namespace marquee {

namespace {

// libpng would print its own message; the caller reports the failure with its reason.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

bool writePng(const std::filesystem::path& path, int width, int height, bool indexed,
              const std::uint8_t* data, const std::uint8_t* palette6, std::string& error) {
    AtomicFile out;
    if (!out.open(path, error)) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = path.string() + ": out of memory";
        return false;
    }
    errno = 0;
    if (setjmp(png_jmpbuf(png))) {
        // libpng stops at a failed write of the file; errno still says why.
        const int why = errno;
        png_destroy_write_struct(&png, &info);
        error = path.string() + ": cannot write PNG" + (why ? std::string(": ") + std::strerror(why) : "");
        return false;
    }
    png_init_io(png, out.file());
    // Fast compression: captures are many and large; their size matters less than speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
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
    const std::size_t stride = static_cast<std::size_t>(width) * (indexed ? 1 : 3);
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
    return writePng(path, width, height, true, pixels, palette6, error);
}

bool writeRgbPng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgb,
                 std::string& error) {
    return writePng(path, width, height, false, rgb, nullptr, error);
}

}  // namespace marquee
