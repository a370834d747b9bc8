// The flash check's eye: the monitor's pictures, one after another with the time each appears,
// measured on a coarse grid, and the moments when flashes come faster than three a second
// over more than a quarter of a ten-degree field (docs/flashing.md).
//
// Each cell of the grid has its own series of transitions; a field of the picture makes a
// transition when more than a quarter of it has made one the same way at about the same time.
// Text moving across the picture brightens some cells while it darkens others, so it makes
// none, while a palette that flashes a large area does.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "live/flash.h"
#include "live/picture.h"

namespace marquee {

// The grid the picture is measured on: 4x4 pixels of 320x200, 9x8 dots of the 720x400 text
// mode; either way, cells of the same share of the 4:3 picture.
inline constexpr int kFlashGridWidth = 80;
inline constexpr int kFlashGridHeight = 50;
inline constexpr int kFlashCells = kFlashGridWidth * kFlashGridHeight;
// The largest picture: the text mode's.
inline constexpr std::size_t kMaxPicturePixels = 720 * 400;
// A ten-degree field is a third of the picture's width and of its height (341 x 256 of
// 1024 x 768); a flash breaks the threshold over more than a quarter of one.
inline constexpr int kFieldWidthCells = 27;
inline constexpr int kFieldHeightCells = 17;
inline constexpr double kFlashAreaShare = flash::kAreaShare;
inline constexpr int kFieldsAcross = kFlashGridWidth - kFieldWidthCells + 1;
inline constexpr int kFieldsDown = kFlashGridHeight - kFieldHeightCells + 1;
// Cells that change within this long of each other change together: a fade of a few frames
// crosses the threshold at different frames in cells of different colours.
inline constexpr double kTogetherSeconds = 0.1;

// What breaks the threshold at one moment, for one kind of flash.
struct FlashBreach {
    bool breaks = false;
    // The share of the picture (0..1) where flashes come too fast, all of it.
    double area = 0.0;
    // The most transitions in the last second at any of those places, halved.
    int flashesPerSecond = 0;
};

struct FlashMoment {
    FlashBreach general;
    FlashBreach red;
    bool any() const { return general.breaks || red.breaks; }
};

class FlashAnalyser {
public:
    FlashAnalyser();

    // The picture the monitor shows from `seconds` on (later than the last one's time).
    // Pictures that are the same as the one before need not be given. At most 720x400.
    FlashMoment add(double seconds, const IndexedPicture& picture);

    // The palette entries that the places breaking the threshold of `kind` show in `picture`
    // (the one just added).
    std::bitset<256> entriesWhereBreaking(flash::Kind kind, const IndexedPicture& picture) const;

private:
    FlashBreach breach(flash::Kind kind, double now, bool transitioned);
    // The cells whose latest transition went `direction` and lies within kTogetherSeconds,
    // summed over the grid.
    void sumRecent(std::size_t kind, double now, int direction, std::vector<int>& summed) const;
    void cellsOf(int width, int height);

    std::array<float, 256> linear_{};
    // Which cell each column and row of the current picture size falls in.
    std::vector<std::uint16_t> columnCell_;
    std::vector<std::uint16_t> rowCell_;
    std::array<int, kFlashGridWidth + 1> cellLeft_{};
    std::array<int, kFlashGridHeight + 1> cellTop_{};
    std::array<float, kFlashCells> perCell_{};
    // The picture before, and the entries each cell showed in it.
    std::unique_ptr<std::uint8_t[]> lastIndices_;
    std::array<std::uint8_t, 768> lastPalette_{};
    bool haveLast_ = false;
    std::vector<std::bitset<256>> used_;
    int width_ = 0;
    int height_ = 0;
    struct Place {
        flash::TransitionSeries series;
        flash::TransitionTimes times;
    };
    std::array<std::vector<Place>, 2> places_;
    // When each cell's latest transition was.
    std::array<std::array<double, kFlashCells>, 2> lastTransition_{};
    struct Field {
        int direction = 0;
        flash::TransitionTimes times;
    };
    std::array<std::vector<Field>, 2> fields_;
    std::vector<int> up_;
    std::vector<int> down_;
    std::vector<int> cover_;
    std::array<bool, 2> anyBreaking_{};
    std::array<std::bitset<kFlashCells>, 2> breaking_;
};

}  // namespace marquee
