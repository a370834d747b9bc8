#include "author/picture.h"

#include <libimagequant.h>
#include <png.h>

#include <cstring>

#include "author/picture_bytes.h"
#include "layout/dac.h"

namespace marquee {

using namespace picture_bytes;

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
