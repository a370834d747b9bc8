#include "files/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "files/atomic_file.h"
#include "layout/dac.h"

namespace marquee {

namespace {

// Where the encoder's bytes go: a file or memory.
struct PngOut {
    std::FILE* file = nullptr;
    std::vector<std::uint8_t>* memory = nullptr;
};

void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
    if (out->memory) {
        out->memory->insert(out->memory->end(), data, data + n);
    } else if (std::fwrite(data, 1, n, out->file) != n) {
        png_error(png, "write error");
    }
}

void flushBytes(png_structp) {}

enum class Pixels { indexed, rgb, rgba };

bool encode(PngOut& out, int width, int height, Pixels kind, const std::uint8_t* data,
            const std::uint8_t* palette6, PngCompression compression) {
    const bool indexed = kind == Pixels::indexed;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, writeBytes, flushBytes);
    if (compression == PngCompression::fast) {
        png_set_compression_level(png, 1);
    }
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
    return true;
}

bool writePng(const std::filesystem::path& path, int width, int height, Pixels kind,
              const std::uint8_t* data, const std::uint8_t* palette6, std::string& error) {
    AtomicFile file;
    if (!file.open(path, error)) {
        return false;
    }
    PngOut out{file.file(), nullptr};
    if (!encode(out, width, height, kind, data, palette6, PngCompression::fast)) {
        error = path.string() + ": cannot write PNG";
        return false;
    }
    return file.commit(error);
}

}  // namespace

std::vector<std::uint8_t> encodeIndexedPng(int width, int height, const std::uint8_t* pixels,
                                           const std::uint8_t* palette6,
                                           PngCompression compression) {
    std::vector<std::uint8_t> bytes;
    PngOut out{nullptr, &bytes};
    if (!encode(out, width, height, Pixels::indexed, pixels, palette6, compression)) {
        bytes.clear();
    }
    return bytes;
}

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
