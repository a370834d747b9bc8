#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string_view>
#include <vector>

#include "record/decoded_media.h"
#include "record/exporter.h"
#include "record/gif_lzw.h"
#include "record/gif_writer.h"
#include "record/pixel_map.h"
#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::decodeGif;
using test::TempDir;

// One frame in the form addFrame takes: a byte per pixel, row after row, with width * height of
// them. The default size is that of the graphics screen.
struct Source {
    int width = 320;
    int height = 200;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> palette;  // 256 eight-bit triples
};

// Expected canvas: every output pixel repeats the source pixel under it.
test::RgbImage expectedCanvas(const Source& s, CanvasSize canvas) {
    test::RgbImage out{
        canvas.width, canvas.height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(canvas.width) * canvas.height * 3)};
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const int sx = x * s.width / canvas.width;
            const int sy = y * s.height / canvas.height;
            const std::uint8_t index = s.indices[static_cast<std::size_t>(sy * s.width + sx)];
            std::memcpy(out.rgb.data() + (static_cast<std::size_t>(y) * canvas.width + x) * 3,
                        s.palette.data() + index * 3, 3);
        }
    }
    return out;
}

// Does for a capture, which is already RGB, what expectedCanvas does for indexed pixels, with the
// same rounding, so both describe the same enlargement.
test::RgbImage enlarged(const test::RgbImage& shot, CanvasSize canvas) {
    test::RgbImage out{
        canvas.width, canvas.height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(canvas.width) * canvas.height * 3)};
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            std::memcpy(out.rgb.data() + (static_cast<std::size_t>(y) * canvas.width + x) * 3,
                        shot.at(x * shot.width / canvas.width, y * shot.height / canvas.height), 3);
        }
    }
    return out;
}

// The first pixel that differs, for a readable failure.
std::string firstDifference(const test::RgbImage& a, const test::RgbImage& b) {
    // Sizes are compared first because the loop uses a's bounds to read b. The empty string at the
    // end means the images are equal, and the tests compare against it.
    if (a.width != b.width || a.height != b.height) {
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

TEST(PixelMap, RepeatsWholePixelsInTheMonitorShape) {
    PixelMap map;
    // Scale 5 in the monitor's shape gives 5 output columns and 6 output lines per source pixel:
    // 320 * 5 = 1600 and 200 * 6 = 1200.
    map.build(320, 200, exportCanvas(5, true));
    ASSERT_EQ(map.canvas().width, 1600);
    ASSERT_EQ(map.canvas().height, 1200);
    for (int y = 0; y < 1200; ++y) {
        ASSERT_EQ(map.row(y), y / 6) << y;
    }
    for (int x = 0; x < 1600; ++x) {
        ASSERT_EQ(map.column(x), x / 5) << x;
    }
    // At twice the size, 4:3 means rows of 2 or 3 output lines, 480 in all.
    map.build(320, 200, exportCanvas(2, true));
    for (int r = 0; r < 200; ++r) {
        // Row r covers the lines from firstRow(r) up to but not including firstRow(r + 1). The
        // last pass therefore asks for firstRow(200), one past the last row, which has to give the
        // canvas height.
        const int lines = map.firstRow(r + 1) - map.firstRow(r);
        EXPECT_TRUE(lines == 2 || lines == 3) << r;
    }
    EXPECT_EQ(map.firstRow(200), 480);
}

// A plain GIF LZW decoder, to check the coder's streams on their own.
std::vector<std::uint8_t> lzwDecode(const std::vector<std::uint8_t>& blocks, unsigned codeSize) {
    std::vector<std::uint8_t> bytes;
    // The stream comes as sub-blocks, a length byte followed by that many bytes. Joining them
    // first lets codes run across block borders.
    for (std::size_t i = 0; i < blocks.size(); i += 1 + blocks[i]) {
        bytes.insert(bytes.end(), blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1 + blocks[i]);
    }
    // With codeSize 8, codes 0-255 are single pixels, 256 clears the table, 257 ends the stream,
    // and the first new string is 258. Codes start 9 bits wide.
    const unsigned clear = 1u << codeSize;
    std::vector<std::vector<std::uint8_t>> table;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> previous;
    unsigned width = codeSize + 1;
    std::size_t bit = 0;
    while (bit + width <= bytes.size() * 8) {
        unsigned code = 0;
        // Codes are packed from the lowest bit of each byte upwards, and a code may span bytes.
        for (unsigned b = 0; b < width; ++b, ++bit) {
            code |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << b;
        }
        if (code == clear) {
            table.clear();
            // The two entries past the colours only fill the places of the clear and end codes, so
            // that a string's position in the table equals its code. They are not looked up, as
            // both codes are handled before the lookup.
            for (unsigned c = 0; c < clear + 2; ++c) {
                table.push_back({static_cast<std::uint8_t>(c)});
            }
            width = codeSize + 1;
            previous.clear();
            continue;
        }
        if (code == clear + 1) {
            return out;
        }
        std::vector<std::uint8_t> string;
        if (code < table.size()) {
            string = table[code];
        } else if (code == table.size() && !previous.empty()) {
            // The code may be the very one this step is about to define. It then stands for the
            // previous string plus that string's first pixel. With codeSize 8, pixels 5 5 5 can
            // arrive as 5, 258: at 258 the table holds 258 entries and previous is {5}, so the
            // string is 5 5.
            string = previous;
            string.push_back(previous[0]);
        } else {
            ADD_FAILURE() << "code " << code << " beyond the table's " << table.size();
            return out;
        }
        // The decoder adds a string one code later than the coder, since it needs the next
        // string's first pixel. The first code after a clear therefore adds nothing, and a full
        // table of 4096 stays as it is until the next clear.
        if (!previous.empty() && table.size() < 4096) {
            previous.push_back(string[0]);
            table.push_back(previous);
        }
        // The width grows as soon as the next free code needs another bit: with 512 entries the
        // next is 512, which does not fit in 9 bits. It stops at 12 bits, and changing it one code
        // early or late would garble the rest.
        if (table.size() == (1u << width) && width < 12) {
            ++width;
        }
        out.insert(out.end(), string.begin(), string.end());
        previous = string;
    }
    // Running out of bits counts as a failure even if all pixels came out, because the stream must
    // close with its end code.
    ADD_FAILURE() << "no end code";
    return out;
}

// Receives the coder's output. The first byte is the block's length, and it is kept in the copy
// because lzwDecode walks from block to block by it.
bool collectBlock(void* context, const std::uint8_t* block) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), block, block + 1 + block[0]);
    return true;
}

// Streams longer than the coder holds at once, fed in pieces, decode to the pixels given (or,
// where a pixel may be either, to one of its two values).
TEST(GifLzwEncoder, DecodesToThePixelsOrTheirAlternatives) {
    struct Case {
        const char* name;
        unsigned codeSize;
        bool choices;
    };
    // The names are more than labels: the data below is chosen by whether a name starts with
    // "repeated" or ends with "transparent", so renaming a case can change what it tests.
    const Case cases[] = {{"two colours", 2, false},
                          {"noise", 8, false},
                          {"repeated rows", 5, false},
                          {"repeated rows with choices", 5, true},
                          {"noise with choices", 8, true},
                          {"repeated rows, unchanged ones transparent", 5, true}};
    // One coder serves all the cases, so begin() must also clear what the stream before left
    // behind.
    GifLzwEncoder lzw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned colours = 1u << c.codeSize;
        std::vector<std::uint8_t> data(1000000);
        std::vector<std::uint8_t> alternative(data.size());
        std::uint32_t seed = 99;
        std::vector<std::uint8_t> row(640);
        for (std::size_t i = 0; i < data.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            // 1920 pixels are three rows of 640. At each such point about one pixel pair in seven
            // gets a new colour; at the very start all of them do.
            if (i % 1920 == 0) {
                // Rows of a picture enlarged 2x, each shown three times, that change slowly.
                for (std::size_t x = 0; x < row.size(); x += 2) {
                    if ((seed >> 8) % 7 == 0 || i == 0) {
                        row[x] = row[x + 1] = static_cast<std::uint8_t>((seed >> 16) % colours);
                    }
                    seed = seed * 1103515245 + 12345;
                }
            }
            data[i] = std::string_view(c.name).starts_with("repeated")
                          ? row[i % row.size()]
                          : static_cast<std::uint8_t>((seed >> 16) % colours);
            // One pixel in three may also be stored as the value the one before it has.
            alternative[i] = c.choices && i > 0 && (seed >> 4) % 3 == 0 ? data[i - 1] : data[i];
            if (std::string_view(c.name).ends_with("transparent")) {
                // As over the frame before: outside moving blocks that change, the last value
                // is transparent, or the pixel's own where the table has that colour.
                const std::uint8_t own = row[i % row.size()];
                // The row is split into ten blocks 64 pixels wide, of which two count as changed.
                // The pattern shifts every 6400 pixels, or ten rows: blocks 0 and 5 in the first
                // ten rows, then 4 and 9.
                const bool changed = ((i % 640) / 64 + i / 6400) % 5 == 0;
                const auto transparent = static_cast<std::uint8_t>(colours - 1);
                data[i] = changed ? own : transparent;
                // With 32 colours, 31 is the transparent value and colours below 16 count as being
                // in the table. An unchanged pixel of colour 7 may come out as 31 or 7, while one
                // of colour 20 must come out as 31.
                alternative[i] = changed || own >= colours / 2 ? data[i] : own;
            }
        }
        std::vector<std::uint8_t> blocks;
        lzw.begin(collectBlock, &blocks, c.codeSize, c.choices);
        // Pieces of 1000 do not line up with rows of 640, so strings have to carry over from one
        // call to the next.
        for (std::size_t i = 0; i < data.size(); i += 1000) {
            lzw.pixels(data.data() + i, alternative.data() + i,
                       std::min<std::size_t>(1000, data.size() - i));
        }
        ASSERT_TRUE(lzw.end());
        const std::vector<std::uint8_t> decoded = lzwDecode(blocks, c.codeSize);
        ASSERT_EQ(decoded.size(), data.size());
        std::size_t alternatives = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            ASSERT_TRUE(decoded[i] == data[i] || decoded[i] == alternative[i]) << "pixel " << i;
            alternatives += decoded[i] != data[i] ? 1 : 0;
        }
        // Without this check, a coder that ignored the alternatives would pass. Where no choices
        // are offered, alternative equals data and the count stays 0.
        EXPECT_EQ(alternatives > 0, c.choices);
    }
}

// Frames that exercise each way a frame can differ from the one before.
std::vector<Source> frameSequence() {
    Source a;
    a.indices.resize(64000);
    a.palette.resize(768);
    // Noise-like content forces many dictionary clears in the compressor.
    std::uint32_t seed = 12345;
    for (auto& p : a.indices) {
        seed = seed * 1103515245 + 12345;
        // The noise stays in 0-199, which leaves the higher indices free for the frames below.
        p = static_cast<std::uint8_t>((seed >> 16) % 200);
    }
    // Colour c starts with red 21 * c mod 256; colour 1 is 21, 28, 35. As 21 is odd, no two of the
    // 256 reds are equal, so at this point a changed index is also a visible change.
    for (int i = 0; i < 768; ++i) {
        a.palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 % 256);
    }
    // A run of one colour: the longest strings.
    std::fill_n(a.indices.begin(), 320 * 20, std::uint8_t{5});
    std::vector<Source> frames{a};

    Source cycled = a;  // colours 250-255 appear only in a small patch, and change
    // The patch is 7 pixels wide and 10 high, and its seven columns use all six colours from 250
    // to 255. The writer test's widths of 7 * scaleX come from here.
    for (int y = 100; y < 110; ++y) {
        for (int x = 40; x < 47; ++x) {
            cycled.indices[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>(250 + x % 6);
        }
    }
    frames.push_back(cycled);
    Source recoloured = cycled;
    // Flips the top bit of colours 250-255 and leaves the indices alone, so the patch changes on
    // screen through the palette alone.
    for (int i = 250 * 3; i < 768; ++i) {
        recoloured.palette[static_cast<std::size_t>(i)] ^= 0x80;
    }
    frames.push_back(recoloured);
    frames.push_back(recoloured);  // unchanged
    Source dot = recoloured;
    // The last pixel, at 319,199, checks a change in the far corner. Its index moves to a
    // neighbour with another colour.
    dot.indices[63999] ^= 1;
    frames.push_back(dot);
    Source sameColour = dot;  // a different index with the same colour changes nothing visible
    // Pixel 0 lies in the run of colour 5, and no pixel uses 201 yet. The first of these two
    // frames changes just an unused palette entry; the second moves pixel 0 to 201, which now
    // looks the same as 5.
    sameColour.palette[201 * 3] = sameColour.palette[dot.indices[0] * 3];
    sameColour.palette[201 * 3 + 1] = sameColour.palette[dot.indices[0] * 3 + 1];
    sameColour.palette[201 * 3 + 2] = sameColour.palette[dot.indices[0] * 3 + 2];
    frames.push_back(sameColour);
    sameColour.indices[0] = 201;
    frames.push_back(sameColour);
    Source text;  // the text screen's size
    text.width = 720;
    text.height = 400;
    text.indices.resize(720 * 400);
    for (std::size_t i = 0; i < text.indices.size(); ++i) {
        // Builds cells 9 pixels wide and 16 lines high. A line holds 80 cells, a multiple of the
        // 16 colours, so the lines within a cell agree and the pattern shifts by one colour from
        // one text row to the next.
        text.indices[i] = static_cast<std::uint8_t>((i / 9 + i / 720 / 16) % 16);
    }
    text.palette = a.palette;
    frames.push_back(text);
    // Going back to the first frame tests the change of size in the other direction as well.
    frames.push_back(a);
    return frames;
}

TEST(GifWriter, FramesDecodeToTheColoursGivenWithOnlyTheChangesStored) {
    const std::vector<Source> frames = frameSequence();
    for (const CanvasSize canvas : {exportCanvas(1, false), exportCanvas(2, true)}) {
        SCOPED_TRACE(std::to_string(canvas.width) + "x" + std::to_string(canvas.height));
        TempDir dir;
        const auto path = dir.path() / "out.gif";
        GifWriter gif;
        std::string error;
        ASSERT_TRUE(gif.open(path, canvas, error)) << error;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Frames carry start times, not lengths. Two refreshes last about 2.85 hundredths, so
            // the starts fall at 0, 2.85, 5.71, 8.56 and 11.41, rounded to 0, 3, 6, 9 and 11. The
            // fourth delay is therefore 2.
            gif.addFrame(frames[i].indices.data(), frames[i].width, frames[i].height,
                         frames[i].palette.data(), refreshCentis(2 * i));
        }
        // The end time is needed because the last frame has no successor to give its length.
        ASSERT_TRUE(gif.finish(refreshCentis(2 * frames.size()), error)) << error;

        const test::DecodedGif decoded = decodeGif(path);
        ASSERT_EQ(decoded.error, "");
        EXPECT_TRUE(decoded.loopsForever);
        ASSERT_EQ(decoded.frames.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(firstDifference(decoded.frames[i], expectedCanvas(frames[i], canvas)), "")
                << "frame " << i;
        }
        const int scaleX = canvas.width / 320;
        // Stored rectangles: the first whole, the recoloured patch, nothing, one pixel,
        // nothing visible twice, then whole frames where the size changes.
        EXPECT_EQ(decoded.rectWidths[0], canvas.width);
        EXPECT_EQ(decoded.rectWidths[1], 7 * scaleX);
        EXPECT_EQ(decoded.rectWidths[2], 7 * scaleX);
        // An unchanged frame is still stored, as a single pixel, so that the frame count and its
        // delay are kept.
        EXPECT_EQ(decoded.rectWidths[3] * decoded.rectHeights[3], 1);
        EXPECT_EQ(decoded.rectWidths[4], scaleX);
        EXPECT_EQ(decoded.rectWidths[5] * decoded.rectHeights[5], 1);
        EXPECT_EQ(decoded.rectWidths[6] * decoded.rectHeights[6], 1);
        EXPECT_EQ(decoded.rectHeights[7], canvas.height);
        EXPECT_EQ(decoded.rectHeights[8], canvas.height);
        // Hundredths rounded on the running total: 3, 3, 3, 2, ... and no drift.
        EXPECT_EQ(decoded.delays, (std::vector<int>{3, 3, 3, 2, 3, 3, 3, 3, 3}));
    }
}

TEST(GifWriter, AShortLastFrameIsFoldedIntoTheOneBefore) {
    TempDir dir;
    const auto path = dir.path() / "out.gif";
    const Source a = frameSequence()[0];
    GifWriter gif;
    std::string error;
    ASSERT_TRUE(gif.open(path, exportCanvas(1, false), error)) << error;
    // The three frames are the same picture, so the folding shows in the delays alone. They start
    // at 0, 3 and 6 hundredths and the end is at 7, so the second frame runs from 3 to 7 and gets
    // 4.
    for (std::uint64_t refresh : {0, 2, 4}) {
        gif.addFrame(a.indices.data(), 320, 200, a.palette.data(), refreshCentis(refresh));
    }
    // Five refreshes: the third frame would last one refresh, 1 hundredth.
    ASSERT_TRUE(gif.finish(refreshCentis(5), error)) << error;
    const test::DecodedGif decoded = decodeGif(path);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.delays, (std::vector<int>{3, 4}));
}

TEST(GifWriter, NoFramesIsAnErrorAndLeavesNoFile) {
    TempDir dir;
    GifWriter gif;
    std::string error;
    ASSERT_TRUE(gif.open(dir.path() / "out.gif", exportCanvas(2, true), error)) << error;
    EXPECT_FALSE(gif.finish(0, error));
    EXPECT_NE(error.find("out.gif"), std::string::npos) << error;
    // An empty directory also rules out a temporary file under another name.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The GIF of a run shows what the headless captures of the same run show, frame for frame.
TEST(RenderGif, FramesEqualTheRefreshCapturesOfTheSameRun) {
    // Without from, the export starts at the first graphics refresh; 0.0 starts it at the
    // beginning of the run, with the text screen.
    struct Case {
        const char* name;
        int scale;
        bool aspect;
        std::optional<double> from;
        std::uint64_t frames;
    };
    // Long enough at 1x for every cycling range to step several times, so that frames store
    // only the pixels that change, in tables of their colours.
    const Case cases[] = {
        {"graphics at 1x", 1, false, std::nullopt, 40},
        {"from the DOS prompt at 2x, 4:3", 2, true, 0.0, 8},
    };
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RenderOptions options;
        options.frames = c.frames;
        options.machine.startTicks = 0;
        options.capture = Capture::refreshes;
        options.pngDir = dir.path() / "captures";
        options.gifPath = dir.path() / "show.gif";
        options.gifScale = c.scale;
        options.aspect = c.aspect;
        options.fromSeconds = c.from;
        const RenderResult r = renderShow(*image, options);
        ASSERT_TRUE(r.ok) << r.error;

        auto capture = [&](std::uint64_t n) {
            char name[32];
            // Captures are numbered from 1 with six digits, as in refresh-000001.png. A missing
            // file comes back from readPng with width 0.
            std::snprintf(name, sizeof name, "refresh-%06llu.png",
                          static_cast<unsigned long long>(n));
            return test::readPng(*options.pngDir / name);
        };
        // The stretch starts at the first refresh in mode 13h, or at the first of all.
        std::uint64_t first = 1;
        // The assertion also bounds the search: a run that never reaches a 320-wide picture fails
        // here and does not loop on.
        while (!c.from && capture(first).width != 320) {
            ASSERT_LT(++first, r.refreshes);
        }
        const test::DecodedGif gif = decodeGif(*options.gifPath);
        ASSERT_EQ(gif.error, "");
        const CanvasSize canvas = exportCanvas(c.scale, c.aspect);
        ASSERT_EQ(gif.width, canvas.width);
        ASSERT_EQ(gif.height, canvas.height);
        // The GIF takes every second refresh. With an odd count the last frame may be kept or
        // folded into the one before: 41 refreshes give 20 or 21 frames.
        ASSERT_GE(gif.frames.size(), r.exportedRefreshes / 2);
        ASSERT_LE(gif.frames.size(), (r.exportedRefreshes + 1) / 2);
        bool sawText = false;
        for (std::size_t j = 0; j < gif.frames.size(); ++j) {
            const test::RgbImage shot = capture(first + 2 * j);
            ASSERT_GT(shot.width, 0) << "no capture for frame " << j;
            sawText = sawText || shot.width == 720;
            EXPECT_EQ(firstDifference(gif.frames[j], enlarged(shot, canvas)), "") << "frame " << j;
        }
        // Makes sure that the case from the prompt really compared text screens, and that the
        // default start left them out.
        EXPECT_EQ(sawText, c.from.has_value());
        const int centis = std::accumulate(gif.delays.begin(), gif.delays.end(), 0);
        // Delays are rounded on the running total, so the sum may be off by a hundredth at most,
        // however many frames there are.
        EXPECT_NEAR(centis / 100.0, r.exportSeconds, 0.01);
    }
}

}  // namespace
}  // namespace marquee
