// The monitor's picture as the live players draw it: colour indexes, one byte a pixel, and the
// 256 colours they stand for. A host turns indexes straight into its own pixels through a
// table of 256 words and draws only the rows that changed; MonitorView finds those rows from
// what the emulated PC says it wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/emulated_pc.h"

namespace marquee {

// The columns [first, end) of a row that hold every pixel that changed in it.
struct ColumnSpan {
    std::uint16_t first = 0;
    std::uint16_t end = 0;
};

struct IndexedPicture {
    const std::uint8_t* indices = nullptr;  // width x height, row after row
    int width = 0;                          // 320x200 in mode 13h, 720x400 in text mode
    int height = 0;
    const std::uint8_t* palette8 = nullptr;  // 256 eight-bit RGB triples
    // With the rows a present flags as changed, where in each of those rows the changes lie
    // (one span a row, read only for flagged rows); null: anywhere in them.
    const ColumnSpan* changedColumns = nullptr;
};

// How a host's 32-bit pixels hold a colour: 0xFFRRGGBB (SDL's ARGB8888 and RGB888, a Win32
// DIB) or 0xFFBBGGRR (the bytes R, G, B, A of a canvas's ImageData).
enum class PixelLayout : std::uint8_t { xrgb, xbgr };

using PixelTable = std::array<std::uint32_t, 256>;
PixelTable pixelTable(const std::uint8_t* palette8, PixelLayout layout);

// The rows flagged in `rows` (all when it is null) as 32-bit pixels at the picture's own size,
// `pitch` words apart.
void convertRows(const IndexedPicture& picture, const PixelTable& table, std::uint32_t* out,
                 int pitch, const bool* rows = nullptr);

// The picture as RGB triples (width x height x 3 bytes at `rgb`).
void pictureRgb(const IndexedPicture& picture, std::uint8_t* rgb);

// The monitor as a live player sees it: taken at each refresh (what the display showed then)
// and handed to the host later, when that refresh's moment comes on the wall clock, with the
// rows that differ from the picture handed over before.
class MonitorView {
public:
    MonitorView();

    // What the display shows at refresh `refresh`. Copies only the rows the machine wrote
    // since the last take, and nothing when it wrote nothing that shows.
    void take(const EmulatedPc& pc, std::uint64_t refresh);

    // The picture last taken, and which of its rows differ from the one last presented (with
    // the columns that do, in picture.changedColumns); the taken picture then counts as
    // presented. False, with nothing to present, when it shows
    // exactly what the last one did. After redrawAll() every row counts as changed.
    bool present(IndexedPicture& picture, const bool*& changedRows);
    void redrawAll() { everything_ = true; }
    // Whether the picture taken differs from the one presented, that is whether present()
    // would hand anything over. Cheap: it looks only at what was written since.
    bool pending() const;

    // The picture last presented (empty before the first).
    IndexedPicture shown() const;

private:
    struct Picture {
        std::unique_ptr<std::uint8_t[]> indices;
        std::array<std::uint8_t, 768> palette{};
        int width = 0;
        int height = 0;
    };

    // The machine's write counts behind the taken picture.
    bool graphicsTaken_ = false;
    std::uint64_t takenVideo_ = ~0ULL;
    std::uint64_t takenDac_ = ~0ULL;
    std::uint64_t takenDisplay_ = ~0ULL;
    std::array<std::uint64_t, 200> takenRows_{};
    // Text mode: which phases of the cursor and blinking the taken picture shows.
    std::uint64_t takenBlink_ = ~0ULL;

    // The colours a row of the shown picture uses, one bit each.
    using ColourSet = std::array<std::uint64_t, 4>;
    void noteColours(int y);

    Picture taken_;
    Picture shown_;
    std::array<ColourSet, 400> coloursUsed_{};
    // Rows of the taken picture that may differ from the shown one; its palette too.
    std::array<bool, 400> touched_{};
    bool paletteTouched_ = false;
    bool rowsTouched_ = false;
    bool everything_ = true;
    std::array<bool, 400> changed_{};
    std::array<ColumnSpan, 400> spans_{};
};

}  // namespace marquee
