// PNG: read through libpng (indexed pictures exactly, others as RGBA for the quantiser).
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "author/picture.h"
#include "author/picture_bytes.h"

namespace marquee {
namespace {

using namespace picture_bytes;

// The read position in the file held in memory; libpng hands a pointer to it back to pngRead at
// each read.
struct PngSource {
    Bytes bytes;
    std::size_t at = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // at never passes the size, so the subtraction cannot wrap. png_error does not return, so the
    // copy runs only when all n bytes are there.
    if (n > src->bytes.size() - src->at) {
        png_error(png, "file is truncated");
    }
    std::memcpy(out, src->bytes.data() + src->at, n);
    src->at += n;
}

// libpng requires that an error handler never return. The message is saved in the caller's string
// first, then the jump lands at the setjmp in pngDecode.
void pngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Runs under setjmp: only plain data lives here, the vectors belong to the caller.
bool pngDecode(Bytes bytes, DecodedImage& img, std::string& error) {
    PngSource src{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep>* rows = new std::vector<png_bytep>();
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &src, pngRead);
        png_set_user_limits(png, 16384, 16384);
        // Only the pixels, the palette and its transparency are used: text, colour profiles
        // and the other ancillary chunks are skipped unread, so that their compressed forms
        // (libpng would inflate and keep up to a thousand of 8 MB each) cost nothing.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_read_info(png, info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, colourType = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
        if (!sizeAcceptable(w, h, error)) {
            png_longjmp(png, 2);
        }
        img.width = w;
        img.height = h;
        img.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
        if (img.indexed) {
            png_set_packing(png);
            png_colorp plte = nullptr;
            int n = 0;
            if (png_get_PLTE(png, info, &plte, &n) != 0) {
                for (int i = 0; i < n && i < 256; ++i) {
                    img.palette8[i * 3 + 0] = plte[i].red;
                    img.palette8[i * 3 + 1] = plte[i].green;
                    img.palette8[i * 3 + 2] = plte[i].blue;
                }
            }
        } else {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        const std::size_t want = img.indexed ? w : std::size_t{w} * 4;
        if (rowBytes != want) {
            error = "unsupported PNG pixel layout";
            png_longjmp(png, 2);
        }
        img.pixels.assign(rowBytes * h, 0);
        rows->resize(h);
        for (png_uint_32 y = 0; y < h; ++y) {
            (*rows)[y] = img.pixels.data() + y * rowBytes;
        }
        png_read_image(png, rows->data());
        ok = true;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    delete rows;
    return ok;
}

}  // namespace

std::optional<DecodedImage> decodePng(Bytes bytes, std::string& error) {
    DecodedImage img;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = "not a PNG file";
        return std::nullopt;
    }
    std::string why;
    if (!pngDecode(bytes, img, why)) {
        error = "PNG: " + why;
        return std::nullopt;
    }
    return img;
}

}  // namespace marquee
