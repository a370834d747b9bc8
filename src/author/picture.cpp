#include "author/picture.h"

#include <gif_lib.h>
#include <libimagequant.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "layout/dac.h"

namespace marquee {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t le32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
std::uint16_t be16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }
std::uint32_t be32(Bytes b, std::size_t at) {
    return (static_cast<std::uint32_t>(be16(b, at)) << 16) | be16(b, at + 2);
}

bool sizeAcceptable(std::uint64_t w, std::uint64_t h, std::string& error) {
    if (w == 0 || h == 0 || w * h > kMaxDecodedPixels) {
        error = "picture size " + std::to_string(w) + "x" + std::to_string(h) + " is not usable";
        return false;
    }
    return true;
}

// ---- PNG -------------------------------------------------------------------------------

struct PngSource {
    Bytes bytes;
    std::size_t at = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->bytes.size() - src->at) {
        png_error(png, "file is truncated");
    }
    std::memcpy(out, src->bytes.data() + src->at, n);
    src->at += n;
}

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

// ---- ILBM ------------------------------------------------------------------------------

// ByteRun1: n 0-127 copies n+1 bytes, n -1..-127 repeats the next byte 1-n times, -128 is a no-op.
bool unpackByteRun1(Bytes in, std::size_t& at, std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (at >= in.size()) {
            return false;
        }
        const auto c = static_cast<std::int8_t>(in[at++]);
        if (c >= 0) {
            const std::size_t len = static_cast<std::size_t>(c) + 1;
            if (at + len > in.size() || done + len > n) {
                return false;
            }
            std::memcpy(out + done, in.data() + at, len);
            at += len;
            done += len;
        } else if (c != -128) {
            const std::size_t len = static_cast<std::size_t>(1 - c);
            if (at >= in.size() || done + len > n) {
                return false;
            }
            std::memset(out + done, in[at++], len);
            done += len;
        }
    }
    return true;
}

// A cycle rate in steps a second turned into frames between rotations at 35 frames a second.
std::int8_t framesForRate(double stepsPerSecond) {
    if (!(stepsPerSecond > 0)) {
        return 127;
    }
    const double frames = std::round(35.0 / stepsPerSecond);
    return static_cast<std::int8_t>(frames < 1 ? 1 : frames > 127 ? 127 : frames);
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

std::optional<DecodedImage> decodeGif(Bytes bytes, std::string& error) {
    struct Src {
        Bytes b;
        std::size_t at = 0;
    } src{bytes};
    auto readFn = [](GifFileType* gif, GifByteType* out, int n) -> int {
        auto* s = static_cast<Src*>(gif->UserData);
        const std::size_t want = n < 0 ? 0 : static_cast<std::size_t>(n);
        const std::size_t k = std::min(want, s->b.size() - s->at);
        std::memcpy(out, s->b.data() + s->at, k);
        s->at += k;
        return static_cast<int>(k);
    };
    int code = 0;
    GifFileType* gif = DGifOpen(&src, readFn, &code);
    if (!gif) {
        error = std::string("GIF: ") + GifErrorString(code);
        return std::nullopt;
    }
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) {
        int c = 0;
        DGifCloseFile(g, &c);
    });
    if (!sizeAcceptable(static_cast<unsigned>(gif->SWidth), static_cast<unsigned>(gif->SHeight), error)) {
        return std::nullopt;
    }
    // Record by record rather than DGifSlurp, so that a frame's claimed size is checked against
    // the screen before any memory is taken for it.
    DecodedImage img;
    img.width = static_cast<unsigned>(gif->SWidth);
    img.height = static_cast<unsigned>(gif->SHeight);
    img.indexed = true;
    // The first frame on the screen's background colour.
    img.pixels.assign(std::size_t{img.width} * img.height, static_cast<std::uint8_t>(gif->SBackGroundColor));
    const ColorMapObject* frameMap = nullptr;
    bool haveFrame = false;
    std::vector<GifPixelType> line;
    while (!haveFrame) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int extCode = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &extCode, &ext) != GIF_OK) break;
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    ext = nullptr;
                    break;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth ||
            d.Top + d.Height > gif->SHeight) {
            error = "GIF: the first frame lies outside the picture";
            return std::nullopt;
        }
        line.resize(static_cast<std::size_t>(d.Width));
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
                if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
                    error = std::string("GIF: ") + GifErrorString(gif->Error);
                    return std::nullopt;
                }
                std::memcpy(img.pixels.data() + static_cast<std::size_t>(d.Top + y) * img.width +
                                static_cast<std::size_t>(d.Left),
                            line.data(), line.size());
            }
        }
        frameMap = d.ColorMap;
        haveFrame = true;
    }
    if (!haveFrame) {
        error = "GIF: no picture in the file";
        return std::nullopt;
    }
    const ColorMapObject* map = frameMap ? frameMap : gif->SColorMap;
    if (map) {
        for (int i = 0; i < map->ColorCount && i < 256; ++i) {
            img.palette8[i * 3 + 0] = map->Colors[i].Red;
            img.palette8[i * 3 + 1] = map->Colors[i].Green;
            img.palette8[i * 3 + 2] = map->Colors[i].Blue;
        }
    }
    return img;
}

std::optional<DecodedImage> decodeBmp(Bytes b, std::string& error) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        error = "not a BMP file";
        return std::nullopt;
    }
    const std::uint32_t dataAt = le32(b, 10);
    const std::uint32_t dib = le32(b, 14);
    if (dib < 40 || dib > b.size() - 14) {
        error = "BMP: only Windows BMP files (header of 40 bytes or more) are read";
        return std::nullopt;
    }
    const auto w = static_cast<std::int32_t>(le32(b, 18));
    const auto hRaw = static_cast<std::int32_t>(le32(b, 22));
    const std::uint16_t bpp = le16(b, 28);
    const std::uint32_t compression = le32(b, 30);
    std::uint32_t colours = le32(b, 46);
    if (bpp != 8 || compression > 1) {
        error = "BMP: " + std::to_string(bpp) + "-bit" + (compression > 1 ? " compressed" : "") +
                " picture; only 8-bit BMP files, plain or RLE8, are read";
        return std::nullopt;
    }
    const bool topDown = hRaw < 0;
    const std::int64_t h = topDown ? -static_cast<std::int64_t>(hRaw) : hRaw;
    if (w <= 0 || !sizeAcceptable(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), error)) {
        if (error.empty()) error = "BMP: bad width";
        return std::nullopt;
    }
    if (colours == 0 || colours > 256) {
        colours = 256;
    }
    DecodedImage img;
    img.width = static_cast<unsigned>(w);
    img.height = static_cast<unsigned>(h);
    img.indexed = true;
    const std::size_t palAt = 14 + dib;
    for (std::uint32_t i = 0; i < colours && palAt + i * 4 + 3 < b.size(); ++i) {
        img.palette8[i * 3 + 0] = b[palAt + i * 4 + 2];
        img.palette8[i * 3 + 1] = b[palAt + i * 4 + 1];
        img.palette8[i * 3 + 2] = b[palAt + i * 4 + 0];
    }
    img.pixels.assign(std::size_t{img.width} * img.height, 0);
    if (dataAt > b.size()) {
        error = "BMP: file is truncated";
        return std::nullopt;
    }
    if (compression == 1) {
        // RLE8: (count, colour) runs; a zero count escapes to end of line (0), end of picture
        // (1), a move (2, dx, dy) or a run of literal bytes padded to an even length.
        std::size_t at = dataAt;
        std::size_t x = 0, row = 0;  // row counted from the bottom
        auto put = [&](std::uint8_t v) {
            if (x < img.width && row < img.height) {
                const std::size_t y = topDown ? row : img.height - 1 - row;
                img.pixels[y * img.width + x] = v;
            }
            ++x;
        };
        while (at + 1 < b.size() && row < img.height) {
            const std::uint8_t n = b[at], v = b[at + 1];
            at += 2;
            if (n > 0) {
                for (unsigned k = 0; k < n; ++k) put(v);
            } else if (v == 0) {
                x = 0;
                ++row;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (at + 1 >= b.size()) break;
                x += b[at];
                row += b[at + 1];
                at += 2;
            } else {
                if (v > b.size() - at) {
                    error = "BMP: RLE8 data is truncated";
                    return std::nullopt;
                }
                for (unsigned k = 0; k < v; ++k) put(b[at + k]);
                at += v + (v & 1);
            }
        }
        return img;
    }
    const std::size_t stride = (img.width + 3) & ~std::size_t{3};
    if (stride * img.height > b.size() - dataAt) {
        error = "BMP: file is truncated";
        return std::nullopt;
    }
    for (unsigned y = 0; y < img.height; ++y) {
        const unsigned srcRow = topDown ? y : img.height - 1 - y;
        std::memcpy(img.pixels.data() + std::size_t{y} * img.width, b.data() + dataAt + srcRow * stride,
                    img.width);
    }
    return img;
}

std::optional<DecodedImage> decodePcx(Bytes b, std::string& error) {
    if (b.size() < 128 || b[0] != 0x0A) {
        error = "not a PCX file";
        return std::nullopt;
    }
    if (b[1] != 5 || b[2] != 1 || b[3] != 8 || b[65] != 1) {
        error = "PCX: version " + std::to_string(b[1]) + ", " + std::to_string(b[3]) + " bits, " +
                std::to_string(b[65]) + " planes; only 8-bit single-plane version 5 files are read";
        return std::nullopt;
    }
    const int xmin = le16(b, 4), ymin = le16(b, 6), xmax = le16(b, 8), ymax = le16(b, 10);
    const unsigned bytesPerLine = le16(b, 66);
    if (xmax < xmin || ymax < ymin) {
        error = "PCX: bad picture window";
        return std::nullopt;
    }
    DecodedImage img;
    img.width = static_cast<unsigned>(xmax - xmin + 1);
    img.height = static_cast<unsigned>(ymax - ymin + 1);
    img.indexed = true;
    if (!sizeAcceptable(img.width, img.height, error)) {
        return std::nullopt;
    }
    if (bytesPerLine < img.width) {
        error = "PCX: a line of " + std::to_string(bytesPerLine) + " bytes cannot hold " +
                std::to_string(img.width) + " pixels";
        return std::nullopt;
    }
    if (b.size() < 128 + 769 || b[b.size() - 769] != 0x0C) {
        error = "PCX: no 256-colour palette (marker 0Ch) at the end of the file";
        return std::nullopt;
    }
    const std::size_t dataEnd = b.size() - 769;
    std::vector<std::uint8_t> line(bytesPerLine);
    img.pixels.resize(std::size_t{img.width} * img.height);
    std::size_t at = 128;
    for (unsigned y = 0; y < img.height; ++y) {
        std::size_t x = 0;
        while (x < bytesPerLine) {
            if (at >= dataEnd) {
                error = "PCX: pixel data is truncated at line " + std::to_string(y);
                return std::nullopt;
            }
            std::uint8_t v = b[at++];
            std::size_t run = 1;
            if ((v & 0xC0) == 0xC0) {
                run = v & 0x3F;
                if (at >= dataEnd) {
                    error = "PCX: pixel data is truncated at line " + std::to_string(y);
                    return std::nullopt;
                }
                v = b[at++];
            }
            // A run that crosses the end of a line is cut there.
            for (; run > 0 && x < bytesPerLine; --run) {
                line[x++] = v;
            }
        }
        std::memcpy(img.pixels.data() + std::size_t{y} * img.width, line.data(), img.width);
    }
    std::memcpy(img.palette8.data(), b.data() + dataEnd + 1, 768);
    return img;
}

std::optional<DecodedImage> decodeIlbm(Bytes b, std::string& error) {
    if (b.size() < 12 || std::memcmp(b.data(), "FORM", 4) != 0 ||
        (std::memcmp(b.data() + 8, "ILBM", 4) != 0 && std::memcmp(b.data() + 8, "PBM ", 4) != 0)) {
        error = "not an ILBM or PBM file";
        return std::nullopt;
    }
    const bool chunky = b[8] == 'P';
    const std::size_t end = std::min<std::uint64_t>(b.size(), std::uint64_t{be32(b, 4)} + 8);
    bool haveHeader = false;
    unsigned w = 0, h = 0, planes = 0, masking = 0, compression = 0;
    DecodedImage img;
    Bytes body;
    bool haveBody = false;
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::uint32_t size = be32(b, at + 4);
        const std::size_t dataAt = at + 8;
        if (size > end - dataAt) {
            error = "ILBM: chunk '" + std::string(reinterpret_cast<const char*>(b.data() + at), 4) +
                    "' runs past the end of the file";
            return std::nullopt;
        }
        const Bytes chunk = b.subspan(dataAt, size);
        const auto id = std::string(reinterpret_cast<const char*>(b.data() + at), 4);
        if (id == "BMHD" && size >= 20) {
            w = be16(chunk, 0);
            h = be16(chunk, 2);
            planes = chunk[8];
            masking = chunk[9];
            compression = chunk[10];
            haveHeader = true;
        } else if (id == "CMAP") {
            std::memcpy(img.palette8.data(), chunk.data(), std::min<std::size_t>(size / 3 * 3, 768));
        } else if (id == "CRNG" && size >= 8) {
            const auto rate = static_cast<std::int16_t>(be16(chunk, 2));
            const std::uint16_t flags = be16(chunk, 4);
            if ((flags & 1) && rate > 0 && chunk[6] < chunk[7]) {
                // 16384 is 60 steps a second.
                img.cycles.push_back({chunk[6], chunk[7], framesForRate(rate * 60.0 / 16384.0),
                                      (flags & 2) != 0});
            }
        } else if (id == "CCRT" && size >= 14) {
            const auto direction = static_cast<std::int16_t>(be16(chunk, 0));
            const double seconds = be32(chunk, 4) + be32(chunk, 8) / 1e6;
            if (direction != 0 && chunk[2] < chunk[3] && seconds > 0) {
                img.cycles.push_back({chunk[2], chunk[3], framesForRate(1.0 / seconds), direction < 0});
            }
        } else if (id == "BODY") {
            body = chunk;
            haveBody = true;
        }
        at = dataAt + size + (size & 1);
    }
    if (!haveHeader || !haveBody) {
        error = haveHeader ? "ILBM: no BODY chunk" : "ILBM: no BMHD chunk";
        return std::nullopt;
    }
    if (!sizeAcceptable(w, h, error)) {
        return std::nullopt;
    }
    if (compression > 1) {
        error = "ILBM: unknown compression " + std::to_string(compression);
        return std::nullopt;
    }
    if (chunky ? planes != 8 : (planes < 1 || planes > 8)) {
        error = "ILBM: " + std::to_string(planes) + " bit planes; at most 8 (256 colours) are read";
        return std::nullopt;
    }
    img.width = w;
    img.height = h;
    img.indexed = true;
    img.pixels.assign(std::size_t{w} * h, 0);
    const std::size_t rowBytes = chunky ? (w + 1) & ~1u : ((w + 15) / 16) * 2;
    const unsigned rowsPerLine = chunky ? 1 : planes + (masking == 1 ? 1 : 0);
    std::vector<std::uint8_t> row(rowBytes);
    std::size_t in = 0;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned p = 0; p < rowsPerLine; ++p) {
            if (compression == 1) {
                if (!unpackByteRun1(body, in, row.data(), rowBytes)) {
                    error = "ILBM: pixel data is damaged or truncated at row " + std::to_string(y);
                    return std::nullopt;
                }
            } else {
                if (rowBytes > body.size() - in) {
                    error = "ILBM: pixel data is truncated at row " + std::to_string(y);
                    return std::nullopt;
                }
                std::memcpy(row.data(), body.data() + in, rowBytes);
                in += rowBytes;
            }
            std::uint8_t* out = img.pixels.data() + std::size_t{y} * w;
            if (chunky) {
                std::memcpy(out, row.data(), w);
            } else if (p < planes) {
                for (unsigned x = 0; x < w; ++x) {
                    if (row[x >> 3] & (0x80 >> (x & 7))) {
                        out[x] = static_cast<std::uint8_t>(out[x] | (1u << p));
                    }
                }
            }
        }
    }
    return img;
}

std::optional<Picture> readPicture(Bytes bytes, const PictureOptions& options, std::string& error) {
    std::optional<DecodedImage> img;
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
        img = decodePng(bytes, error);
    } else if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0) {
        img = decodeGif(bytes, error);
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        img = decodeBmp(bytes, error);
    } else if (bytes.size() >= 12 && std::memcmp(bytes.data(), "FORM", 4) == 0) {
        img = decodeIlbm(bytes, error);
    } else if (!bytes.empty() && bytes[0] == 0x0A) {
        img = decodePcx(bytes, error);
    } else {
        error = "not a picture marquee reads (PNG, GIF, BMP, PCX, ILBM or PBM)";
        return std::nullopt;
    }
    if (!img) {
        return std::nullopt;
    }
    if (img->width != kPictureWidth || img->height != kPictureHeight) {
        error = "the picture is " + std::to_string(img->width) + "x" + std::to_string(img->height) +
                "; a show picture is 320x200";
        return std::nullopt;
    }
    Picture pic;
    pic.cycles = img->cycles;
    if (img->indexed) {
        pic.pixels = std::move(img->pixels);
        for (std::size_t i = 0; i < 768; ++i) {
            pic.palette[i] = dacFrom8(img->palette8[i]);
        }
        return pic;
    }
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_image* li = liq_image_create_rgba(attr, img->pixels.data(), static_cast<int>(img->width),
                                          static_cast<int>(img->height), 0);
    liq_result* res = nullptr;
    if (!li || liq_image_quantize(li, attr, &res) != LIQ_OK) {
        if (li) liq_image_destroy(li);
        liq_attr_destroy(attr);
        error = "the picture could not be quantised to 256 colours";
        return std::nullopt;
    }
    liq_set_dithering_level(res, options.dither ? 1.0f : 0.0f);
    pic.pixels.assign(kPictureWidth * kPictureHeight, 0);
    liq_write_remapped_image(res, li, pic.pixels.data(), pic.pixels.size());
    const liq_palette* pal = liq_get_palette(res);
    for (unsigned i = 0; i < pal->count && i < 256; ++i) {
        pic.palette[i * 3 + 0] = dacFrom8(pal->entries[i].r);
        pic.palette[i * 3 + 1] = dacFrom8(pal->entries[i].g);
        pic.palette[i * 3 + 2] = dacFrom8(pal->entries[i].b);
    }
    liq_result_destroy(res);
    liq_image_destroy(li);
    liq_attr_destroy(attr);
    return pic;
}

}  // namespace marquee
