// The recorder's refresh captures as PNG files: chunks written here, rows kept compressed
// from one picture to the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/png_text.h"

namespace marquee {

// The monitor's pictures one after another (refresh captures), each written as a PNG file that
// decodes to the same RGB values, small and quick. Successive pictures mostly share their colour
// indexes (palette cycling and fades change only the colours), so each keeps the DAC's entries
// as its own (neighbouring pixels of a dithered ramp get neighbouring numbers, which the Sub row
// filter turns into small differences), the compressed rows that did not change are kept from
// one picture to the next, and rows that stay unchanged are compressed again, harder, within a
// budget. A picture of at most 16 colours is written as writeColourPng writes it.
class CapturePngWriter {
public:
    CapturePngWriter();
    ~CapturePngWriter();
    CapturePngWriter(const CapturePngWriter&) = delete;
    CapturePngWriter& operator=(const CapturePngWriter&) = delete;

    // `indices` (width x height, at most 720 x 400) into `palette8`, 256 eight-bit RGB triples.
    bool write(const std::filesystem::path& path, int width, int height,
               const std::uint8_t* indices, const std::uint8_t* palette8, std::string& error);
    // Text chunks (the show's description) that every picture carries after its header.
    void setText(std::vector<PngChunk> text) { text_ = std::move(text); }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::vector<PngChunk> text_;
};

}  // namespace marquee
