// GIF: the first frame, through giflib.
#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "author/picture.h"
#include "author/picture_bytes.h"

namespace marquee {

using namespace picture_bytes;

std::optional<DecodedImage> decodeGif(Bytes bytes, std::string& error) {
    // The read position in memory. giflib keeps a pointer to it, so it is declared before the
    // guard and outlives the open file.
    struct Src {
        Bytes b;
        std::size_t at = 0;
    } src{bytes};
    // Captures nothing, as giflib takes a plain function pointer; the state comes through
    // UserData. At the end of the data it returns fewer bytes than asked, which giflib takes as a
    // read error. The position never passes the size, so the subtraction cannot wrap.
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
    // Closes the file on every return below. The colour maps and the image description belong to
    // gif, so they are used only while it is open.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) {
        int c = 0;
        DGifCloseFile(g, &c);
    });
    if (!sizeAcceptable(static_cast<unsigned>(gif->SWidth), static_cast<unsigned>(gif->SHeight),
                        error)) {
        return std::nullopt;
    }
    // Record by record rather than DGifSlurp, so that a frame's claimed size is checked against
    // the screen before any memory is taken for it.
    DecodedImage img;
    img.width = static_cast<unsigned>(gif->SWidth);
    img.height = static_cast<unsigned>(gif->SHeight);
    img.indexed = true;
    // The first frame on the screen's background colour.
    img.pixels.assign(std::size_t{img.width} * img.height,
                      static_cast<std::uint8_t>(gif->SBackGroundColor));
    const ColorMapObject* frameMap = nullptr;
    bool haveFrame = false;
    std::vector<GifPixelType> line;
    while (!haveFrame) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
        // Extensions are read through to their last block, where ext becomes null, because the
        // next record starts only after it. Their contents are dropped, including any transparent
        // index, so such pixels are copied like others.
        if (type == EXTENSION_RECORD_TYPE) {
            int extCode = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &extCode, &ext) != GIF_OK) {
                break;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    ext = nullptr;
                    break;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) {
            break;
        }
        // The frame may be smaller than the screen, but must lie wholly inside it: the row copies
        // below rely on that to stay within img.pixels.
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 ||
            d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) {
            error = "GIF: the first frame lies outside the picture";
            return std::nullopt;
        }
        line.resize(static_cast<std::size_t>(d.Width));
        // Interlaced rows come in four passes. For a height of 10 they are 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9, so each row is filled once.
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height;
                 y += d.Interlace ? kStep[pass] : 1) {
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
    // The frame's own colours go before the ones shared by the file. With neither, the palette
    // stays black and the picture is still returned.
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

}  // namespace marquee
