// Readers for what the exports write, built on libraries no one here wrote: giflib decodes the
// GIF (the frames are composited here, as a viewer would, from each image's rectangle and
// local colour table), libpng reads the captures.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace marquee::test {

// Pixels are packed three bytes each, row after row with no padding, so in a 320-wide image pixel
// (2, 1) starts at byte (1 * 320 + 2) * 3 = 966. at() checks no bounds. A width of 0 is how
// readPng reports that there is no picture.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// An empty error means success. The four vectors grow together, so index i means the same image in
// each; when a frame is refused, those before it stay.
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
    // DGifSlurp reads the whole file into memory. The error has to be taken from gif before
    // DGifCloseFile frees it.
    if (DGifSlurp(gif) != GIF_OK) {
        out.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // The canvas starts black and lives across the loop, so pixels an image leaves transparent
    // keep what earlier images drew.
    RgbImage canvas{
        out.width, out.height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(out.width) * out.height * 3)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = image.ExtensionBlocks[e];
            // The loop count is not in the block with the name but in the sub-block after it,
            // hence e + 1. The bytes 1, 0, 0 are its marker and a count of zero, which means
            // endless.
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock& loop = image.ExtensionBlocks[e + 1];
                out.loopsForever = loop.ByteCount == 3 && loop.Bytes[0] == 1 &&
                                   loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock gcb{};
        // Zero is a valid colour index, so "none" has to be set for images that have no control
        // block.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // Anything that would need disposal, clipping or interlacing is refused, which keeps the
        // copy below a plain overlay.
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
        // This stores a full copy, as the next image draws over the same canvas.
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
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it, and before
    // the final read, which converts to it.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A failed read may have filled part of the buffer, so the result goes back to the empty
    // image.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        out = RgbImage{};
    }
    return out;
}

// A PNG's text chunks as keyword and UTF-8 text (tEXt's Latin-1 converted), through libpng.
inline std::vector<std::pair<std::string, std::string>> readPngText(
    const std::filesystem::path& path) {
    std::vector<std::pair<std::string, std::string>> out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_textp text = nullptr;
        const int n = png_get_text(png, info, &text, nullptr);
        for (int i = 0; i < n; ++i) {
            std::string value;
            if (text[i].compression == PNG_TEXT_COMPRESSION_NONE) {
                for (std::size_t k = 0; k < text[i].text_length; ++k) {
                    const auto c = static_cast<unsigned char>(text[i].text[k]);
                    if (c < 0x80) {
                        value += static_cast<char>(c);
                    } else {
                        value += static_cast<char>(0xC0 | (c >> 6));
                        value += static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
            } else {
                value.assign(text[i].text, text[i].itxt_length);
            }
            out.emplace_back(text[i].key, value);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// The text of a GIF's comment extensions, through giflib.
inline std::vector<std::string> readGifComments(const std::filesystem::path& path) {
    std::vector<std::string> out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        return out;
    }
    if (DGifSlurp(gif) == GIF_OK) {
        // giflib gives an extension's further sub-blocks as CONTINUE blocks after its first.
        auto collect = [&out](const ExtensionBlock* blocks, int count) {
            bool inComment = false;
            for (int e = 0; e < count; ++e) {
                const auto* bytes = reinterpret_cast<const char*>(blocks[e].Bytes);
                const auto size = static_cast<std::size_t>(blocks[e].ByteCount);
                if (blocks[e].Function == COMMENT_EXT_FUNC_CODE) {
                    out.emplace_back(bytes, size);
                    inComment = true;
                } else if (blocks[e].Function == CONTINUE_EXT_FUNC_CODE) {
                    if (inComment) {
                        out.back().append(bytes, size);
                    }
                } else {
                    inComment = false;
                }
            }
        };
        collect(gif->ExtensionBlocks, gif->ExtensionBlockCount);
        for (int i = 0; i < gif->ImageCount; ++i) {
            collect(gif->SavedImages[i].ExtensionBlocks, gif->SavedImages[i].ExtensionBlockCount);
        }
    }
    DGifCloseFile(gif, &error);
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
