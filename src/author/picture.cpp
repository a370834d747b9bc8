/*
 * Turns the bytes of a picture file into 320x200 pixels with a 6-bit palette, in three steps that
 * must run in this order. The format is told from the first bytes and decoded at its own size, the
 * result is brought to the size of the screen, and its colours are then put in the show's terms.
 * Indexed pictures keep their numbers throughout, while truecolour ones stay RGBA until the last
 * step quantises them. The first step to fail fills in the error text, and nothing is returned.
 */
#include "author/picture.h"

#include <libimagequant.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "author/picture_bytes.h"
#include "layout/dac.h"
#include "pixels/resample.h"

namespace marquee {

using namespace picture_bytes;

namespace {

// The part of the picture that is shown, and where on the screen it goes.
struct Placement {
    double srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    int dstX = 0, dstY = 0, dstW = 0, dstH = 0;
};

// Starts with the whole picture on the whole screen, which is what scale wants; crop then shrinks
// the source and pad the destination. For 1600x900 (shape 1.78, wider than 4:3) crop takes 1200
// columns from column 200, and pad gives 200 * 1.333 / 1.778 = 150 rows from row 25. The height
// must not be 0.
Placement place(unsigned w, unsigned h, PictureFit fit) {
    Placement p{0, 0, static_cast<double>(w),          static_cast<double>(h),
                0, 0, static_cast<int>(kPictureWidth), static_cast<int>(kPictureHeight)};
    // The monitor shows the 320x200 screen at 4:3; a picture of square pixels keeps its shape
    // there when its w:h becomes 4:3 of the screen.
    const double shape = static_cast<double>(w) / h;
    constexpr double kScreen = 4.0 / 3.0;
    if (fit == PictureFit::crop) {
        if (shape > kScreen) {
            p.srcW = h * kScreen;
            p.srcX = (w - p.srcW) / 2;
        } else {
            p.srcH = w / kScreen;
            p.srcY = (h - p.srcH) / 2;
        }
    } else if (fit == PictureFit::pad) {
        if (shape > kScreen) {
            // At least one row is left, however wide the picture; rounding alone could give 0.
            p.dstH = std::max(1, static_cast<int>(std::lround(kPictureHeight * kScreen / shape)));
            p.dstY = (static_cast<int>(kPictureHeight) - p.dstH) / 2;
        } else {
            p.dstW = std::max(1, static_cast<int>(std::lround(kPictureWidth * shape / kScreen)));
            p.dstX = (static_cast<int>(kPictureWidth) - p.dstW) / 2;
        }
    }
    return p;
}

// The palette entry nearest black, for the bars of an indexed picture.
std::uint8_t darkest(const std::array<std::uint8_t, 768>& palette8) {
    int best = 0;
    int bestSum = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int sum = palette8[i * 3] + palette8[i * 3 + 1] + palette8[i * 3 + 2];
        // On equal sums the lowest entry wins. Entries the file did not set are 0 and so count as
        // black.
        if (sum < bestSum) {
            best = i;
            bestSum = sum;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

std::optional<DecodedImage> decodePicture(Bytes bytes, std::string& error) {
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
        return decodePng(bytes, error);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return decodeJpeg(bytes, error);
    }
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0) {
        return decodeGif(bytes, error);
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return decodeBmp(bytes, error);
    }
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "FORM", 4) == 0) {
        return decodeIlbm(bytes, error);
    }
    // A single byte is all that marks a PCX here, so decodePcx has to turn away other files that
    // begin with it.
    if (!bytes.empty() && bytes[0] == 0x0A) {
        return decodePcx(bytes, error);
    }
    error = "not a picture marquee reads (PNG, JPEG, GIF, BMP, PCX, ILBM or PBM)";
    return std::nullopt;
}

// Works in place: pixels and size change, the palette and cycles do not. A refused picture is left
// as it was.
bool fitPicture(DecodedImage& img, PictureFit fit, std::string& error) {
    if (img.width == kPictureWidth && img.height == kPictureHeight) {
        return true;
    }
    if (fit == PictureFit::none) {
        error = "the picture is " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                "; a show picture is 320x200";
        return false;
    }
    const Placement p = place(img.width, img.height, fit);
    const std::size_t screen = static_cast<std::size_t>(kPictureWidth) * kPictureHeight;
    // Indices are numbers, not brightnesses: the average of entries 10 and 20 would be entry 15,
    // an unrelated colour. That is why only the RGBA branch averages.
    if (img.indexed) {
        // Each screen pixel takes the picture pixel under its centre: no new colours.
        std::vector<std::uint8_t> out(screen, darkest(img.palette8));
        for (int y = 0; y < p.dstH; ++y) {
            const auto sy = std::min<unsigned>(
                img.height - 1, static_cast<unsigned>(p.srcY + (y + 0.5) * p.srcH / p.dstH));
            for (int x = 0; x < p.dstW; ++x) {
                // From 640 columns to 320, x = 0 gives 0.5 * 2 = 1 and x = 319 gives 639. The
                // minimum keeps rounding from stepping past the last column.
                const auto sx = std::min<unsigned>(
                    img.width - 1, static_cast<unsigned>(p.srcX + (x + 0.5) * p.srcW / p.dstW));
                out[static_cast<std::size_t>(p.dstY + y) * kPictureWidth + p.dstX + x] =
                    img.pixels[static_cast<std::size_t>(sy) * img.width + sx];
            }
        }
        img.pixels = std::move(out);
    } else {
        // The shown part, whole pixels of it, averaged down (or up) to its place.
        const auto x0 = static_cast<unsigned>(std::lround(p.srcX));
        const auto y0 = static_cast<unsigned>(std::lround(p.srcY));
        // The crop edges can be fractions, so start and size are rounded apart; the clamp keeps
        // the part at least one pixel wide and inside the picture.
        const unsigned sw =
            std::clamp<unsigned>(static_cast<unsigned>(std::lround(p.srcW)), 1, img.width - x0);
        const unsigned sh =
            std::clamp<unsigned>(static_cast<unsigned>(std::lround(p.srcH)), 1, img.height - y0);
        std::vector<std::uint8_t> part(static_cast<std::size_t>(sw) * sh * 4);
        for (unsigned y = 0; y < sh; ++y) {
            std::memcpy(
                part.data() + static_cast<std::size_t>(y) * sw * 4,
                img.pixels.data() + ((static_cast<std::size_t>(y0) + y) * img.width + x0) * 4,
                static_cast<std::size_t>(sw) * 4);
        }
        // Holds only the destination area without the bars; its rows are then copied to their
        // offset on the screen.
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(p.dstW) * p.dstH * 4);
        resampleArea(part.data(), static_cast<int>(sw), static_cast<int>(sh), 4, scaled.data(),
                     p.dstW, p.dstH, true);
        std::vector<std::uint8_t> out(screen * 4, 0);
        for (std::size_t i = 3; i < out.size(); i += 4) {
            out[i] = 255;  // the bars: opaque black
        }
        for (int y = 0; y < p.dstH; ++y) {
            std::memcpy(
                out.data() + (static_cast<std::size_t>(p.dstY + y) * kPictureWidth + p.dstX) * 4,
                scaled.data() + static_cast<std::size_t>(y) * p.dstW * 4,
                static_cast<std::size_t>(p.dstW) * 4);
        }
        img.pixels = std::move(out);
    }
    img.width = kPictureWidth;
    img.height = kPictureHeight;
    return true;
}

std::optional<Picture> toShowPicture(DecodedImage img, const PictureOptions& options,
                                     std::string& error) {
    Picture pic;
    pic.cycles = img.cycles;
    // No quantising here, so dither and keep have no effect on an indexed picture; its components
    // only go from 8 bits to 6.
    if (img.indexed) {
        pic.pixels = std::move(img.pixels);
        for (std::size_t i = 0; i < 768; ++i) {
            pic.palette[i] = dacFrom8(img.palette8[i]);
        }
        return pic;
    }
    // The picture's colours go into the entries left free, in order.
    const std::bitset<256>& kept = options.keep.entries;
    std::vector<std::uint8_t> freeEntries;
    for (unsigned e = 0; e < 256; ++e) {
        if (!kept[e]) {
            freeEntries.push_back(static_cast<std::uint8_t>(e));
        }
    }
    // libimagequant works with 2 to 256 colours, so fewer free entries cannot be passed on.
    if (freeEntries.size() < 2) {
        error = "palette.keep keeps " + std::to_string(kept.count()) +
                " of the 256 entries; the picture needs at least 2 of its own";
        return std::nullopt;
    }
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, static_cast<int>(freeEntries.size()));
    // The library reads the pixels where they lie, so img.pixels must stay unchanged until li is
    // destroyed. The final 0 asks for the default gamma.
    liq_image* li = liq_image_create_rgba(attr, img.pixels.data(), static_cast<int>(img.width),
                                          static_cast<int>(img.height), 0);
    liq_result* res = nullptr;
    if (!li || liq_image_quantize(li, attr, &res) != LIQ_OK) {
        if (li) {
            liq_image_destroy(li);
        }
        liq_attr_destroy(attr);
        error = "the picture could not be quantised to 256 colours";
        return std::nullopt;
    }
    // Has to be set before the remapping, which is where the dithering happens.
    liq_set_dithering_level(res, options.dither ? 1.0f : 0.0f);
    pic.pixels.assign(kPictureWidth * kPictureHeight, 0);
    liq_write_remapped_image(res, li, pic.pixels.data(), pic.pixels.size());
    // Taken after the remapping, which may still refine the colours. The palette belongs to res,
    // so it is copied out before res is destroyed.
    const liq_palette* pal = liq_get_palette(res);
    // Colour i goes to the i-th free entry: with 0-15 kept, colour 0 lands in entry 16. Free
    // entries beyond the colour count stay black.
    for (unsigned i = 0; i < pal->count && i < freeEntries.size(); ++i) {
        const std::size_t at = freeEntries[i] * 3u;
        pic.palette[at + 0] = dacFrom8(pal->entries[i].r);
        pic.palette[at + 1] = dacFrom8(pal->entries[i].g);
        pic.palette[at + 2] = dacFrom8(pal->entries[i].b);
    }
    liq_result_destroy(res);
    liq_image_destroy(li);
    liq_attr_destroy(attr);
    // The pixels still hold the quantiser's own numbers and must follow their colours to the free
    // entries. With nothing kept the two numberings are the same, so this is skipped. The kept
    // colours are 6-bit already and are copied without conversion.
    if (kept.any()) {
        for (std::uint8_t& px : pic.pixels) {
            px = freeEntries[px];
        }
        for (unsigned e = 0; e < 256; ++e) {
            if (kept[e]) {
                std::copy_n(options.keep.colours.begin() + e * 3, 3, pic.palette.begin() + e * 3);
            }
        }
    }
    return pic;
}

std::optional<Picture> readPicture(Bytes bytes, const PictureOptions& options, std::string& error) {
    std::optional<DecodedImage> img = decodePicture(bytes, error);
    if (!img || !fitPicture(*img, options.fit, error)) {
        return std::nullopt;
    }
    return toShowPicture(std::move(*img), options, error);
}

}  // namespace marquee
