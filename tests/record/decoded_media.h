// Readers for what the exports write, built on libraries no one here wrote: giflib decodes the
// GIF (the frames are composited here, as a viewer would, from each image's rectangle and
// local colour table), libpng reads the captures.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace marquee::test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

struct DecodedGif {
    std::string error;
    int width = 0;
    int height = 0;
    bool loopsForever = false;
    std::vector<RgbImage> frames;  // the canvas after each image
    std::vector<int> delays;       // hundredths
    std::vector<int> rectWidths;   // each image's stored rectangle
    std::vector<int> rectHeights;
};

inline DecodedGif decodeGif(const std::filesystem::path& path) {
    DecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        out.error = GifErrorString(error);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        out.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    RgbImage canvas{
        out.width, out.height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(out.width) * out.height * 3)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = image.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock& loop = image.ExtensionBlocks[e + 1];
                out.loopsForever = loop.ByteCount == 3 && loop.Bytes[0] == 1 &&
                                   loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map ||
            (gcb.DisposalMode != DISPOSE_DO_NOT && gcb.DisposalMode != DISPOSAL_UNSPECIFIED) ||
            d.Left + d.Width > out.width || d.Top + d.Height > out.height || d.Interlace) {
            out.error = "frame " + std::to_string(i) + " is not a plain frame over the one before";
            break;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor) {
                    continue;
                }
                const GifColorType c = map->Colors[index];
                std::uint8_t* px =
                    canvas.rgb.data() +
                    (static_cast<std::size_t>(d.Top + y) * out.width + d.Left + x) * 3;
                px[0] = c.Red;
                px[1] = c.Green;
                px[2] = c.Blue;
            }
        }
        out.frames.push_back(canvas);
        out.delays.push_back(gcb.DelayTime);
        out.rectWidths.push_back(d.Width);
        out.rectHeights.push_back(d.Height);
    }
    DGifCloseFile(gif, &error);
    return out;
}

inline RgbImage readPng(const std::filesystem::path& path) {
    RgbImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        out = RgbImage{};
    }
    return out;
}

// The bit depth a PNG's header gives its pixels.
inline int pngBitDepth(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char header[25] = {};
    in.read(header, sizeof header);
    return static_cast<unsigned char>(header[24]);  // IHDR's bit depth
}

}  // namespace marquee::test
