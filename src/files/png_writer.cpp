#include "files/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "files/atomic_file.h"
#include "layout/dac.h"

namespace marquee {

namespace {

// Where the encoder's bytes go: a file or memory.
struct PngOut {
    std::FILE* file = nullptr;
    std::vector<std::uint8_t>* memory = nullptr;
    int writeErrno = 0;  // why writing the file failed
};

void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
    if (out->memory) {
        out->memory->insert(out->memory->end(), data, data + n);
    } else {
        errno = 0;
        if (std::fwrite(data, 1, n, out->file) != n) {
            out->writeErrno = errno;
            png_error(png, "write error");
        }
    }
}

void flushBytes(png_structp) {}

// libpng would print its own message; the caller reports the failure with its reason.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

struct PngFormat {
    // Indexed with `colours` entries of `palette8`, or RGB (with alpha: RGBA) when it is null.
    const std::uint8_t* palette8 = nullptr;
    unsigned colours = 256;
    // A zlib level, or libpng's default.
    int level = -1;
    // At the fewest bits a pixel the colours allow (else 8), with no row filters.
    bool packed = false;
    bool alpha = false;
    const std::vector<PngChunk>* text = nullptr;
};

bool encode(PngOut& out, int width, int height, const std::uint8_t* data, const PngFormat& format) {
    const bool indexed = format.palette8 != nullptr;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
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
    if (format.level >= 0) {
        png_set_compression_level(png, format.level);
    }
    int depth = 8;
    if (indexed && format.packed) {
        // Filters do not help colour indexes (neighbouring numbers are unrelated colours).
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        depth = format.colours <= 2 ? 1 : format.colours <= 4 ? 2 : format.colours <= 16 ? 4 : 8;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth,
                 indexed        ? PNG_COLOR_TYPE_PALETTE
                 : format.alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                                : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    if (indexed) {
        for (unsigned i = 0; i < format.colours; ++i) {
            plte[i].red = format.palette8[i * 3];
            plte[i].green = format.palette8[i * 3 + 1];
            plte[i].blue = format.palette8[i * 3 + 2];
        }
        png_set_PLTE(png, info, plte, static_cast<int>(format.colours));
    }
    png_write_info(png, info);
    if (format.text) {
        for (const PngChunk& c : *format.text) {
            png_write_chunk(png, reinterpret_cast<png_const_bytep>(c.type.data()), c.data.data(),
                            c.data.size());
        }
    }
    if (depth < 8) {
        // Rows still come one byte a pixel; libpng packs them.
        png_set_packing(png);
    }
    const std::size_t stride = static_cast<std::size_t>(width) * (indexed        ? 1
                                                                  : format.alpha ? 4
                                                                                 : 3);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, data + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const std::filesystem::path& path, int width, int height, const std::uint8_t* data,
              const PngFormat& format, std::string& error) {
    AtomicFile file;
    if (!file.open(path, error)) {
        return false;
    }
    PngOut out{file.file(), nullptr};
    if (!encode(out, width, height, data, format)) {
        error =
            path.string() + ": cannot write PNG" +
            (out.writeErrno ? std::string(": ") + std::strerror(out.writeErrno) : std::string());
        return false;
    }
    return file.commit(error);
}

struct Palette8 {
    std::uint8_t rgb[768];
    explicit Palette8(const std::uint8_t* palette6) {
        for (std::size_t i = 0; i < sizeof rgb; ++i) {
            rgb[i] = dacTo8(palette6[i]);
        }
    }
};

}  // namespace

std::vector<std::uint8_t> encodeIndexedPng(int width, int height, const std::uint8_t* pixels,
                                           const std::uint8_t* palette6,
                                           PngCompression compression) {
    std::vector<std::uint8_t> bytes;
    PngOut out{nullptr, &bytes};
    const Palette8 palette(palette6);
    const PngFormat format{palette.rgb, 256, compression == PngCompression::fast ? 1 : -1, false};
    if (!encode(out, width, height, pixels, format)) {
        bytes.clear();
    }
    return bytes;
}

bool writeIndexedPng(const std::filesystem::path& path, int width, int height,
                     const std::uint8_t* pixels, const std::uint8_t* palette6, std::string& error,
                     const std::vector<PngChunk>& text) {
    const Palette8 palette(palette6);
    return writePng(path, width, height, pixels,
                    PngFormat{palette.rgb, 256, 1, false, false, &text}, error);
}

bool writeRgbPng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgb,
                 std::string& error, const std::vector<PngChunk>& text) {
    return writePng(path, width, height, rgb, PngFormat{nullptr, 0, 1, false, false, &text}, error);
}

bool writeRgbaPng(const std::filesystem::path& path, int width, int height,
                  const std::uint8_t* rgba, std::string& error) {
    return writePng(path, width, height, rgba, PngFormat{nullptr, 0, 1, false, true}, error);
}

unsigned packColours(std::uint8_t* indices, std::size_t count, std::uint8_t* palette8) {
    constexpr unsigned kUnseen = 256;
    unsigned newIndex[256];
    std::fill(std::begin(newIndex), std::end(newIndex), kUnseen);
    std::uint8_t packed[768];
    unsigned colours = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t old = indices[i];
        if (newIndex[old] == kUnseen) {
            const std::uint8_t* rgb = palette8 + old * 3;
            unsigned n = 0;
            while (n < colours && std::memcmp(packed + n * 3, rgb, 3) != 0) {
                ++n;
            }
            if (n == colours) {
                std::memcpy(packed + colours++ * 3, rgb, 3);
            }
            newIndex[old] = n;
        }
        indices[i] = static_cast<std::uint8_t>(newIndex[old]);
    }
    std::memcpy(palette8, packed, static_cast<std::size_t>(colours) * 3);
    return colours;
}

bool writeColourPng(const std::filesystem::path& path, int width, int height,
                    const std::uint8_t* indices, const std::uint8_t* palette8, unsigned colours,
                    std::string& error, const std::vector<PngChunk>& text) {
    // Level 2: a capture in about half a millisecond; higher levels cost more time than they
    // save bytes on a dithered picture.
    return writePng(path, width, height, indices,
                    PngFormat{palette8, std::max(colours, 1u), 2, true, false, &text}, error);
}

}  // namespace marquee
