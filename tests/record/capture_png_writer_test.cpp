// A run of refresh captures decodes to exactly the RGB pictures the monitor showed, picture by
// picture, whatever changed since the last one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/monitor.h"
#include "record/capture_png_writer.h"
#include "record/decoded_media.h"
#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

// What a strict decoder checks beyond the pixels: the signature, every chunk's CRC, one zlib
// stream over the IDAT chunks that ends (its Adler-32 right) exactly where they end, and as many
// row bytes as the header promises. Empty when all hold.
std::string strictProblems(const std::filesystem::path& png) {
    const std::string file = test::slurp(png);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < 8 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0) {
        return "no PNG signature";
    }
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
               bytes[at + 2] << 8 | bytes[at + 3];
    };
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    std::vector<unsigned char> idat;
    bool ended = false;
    for (std::size_t at = 8; at < file.size();) {
        if (file.size() - at < 12 || file.size() - at - 12 < be32(at)) {
            return "a chunk runs past the end";
        }
        const std::uint32_t length = be32(at);
        const std::string type = file.substr(at + 4, 4);
        if (crc32(0, bytes + at + 4, length + 4) != be32(at + 8 + length)) {
            return type + ": wrong CRC";
        }
        if (type == "IHDR") {
            width = be32(at + 8);
            height = be32(at + 12);
            depth = bytes[at + 16];
        } else if (type == "IDAT") {
            idat.insert(idat.end(), bytes + at + 8, bytes + at + 8 + length);
        } else if (type == "IEND") {
            ended = at + 12 == file.size();
        }
        at += 12 + length;
    }
    if (!ended) {
        return "IEND missing or not last";
    }
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(width) * depth + 7) / 8;
    std::vector<unsigned char> rows(rowBytes * height + 1);
    uLongf rowsSize = rows.size();
    uLong idatSize = idat.size();
    if (uncompress2(rows.data(), &rowsSize, idat.data(), &idatSize) != Z_OK) {
        return "the zlib stream is damaged or incomplete";
    }
    if (idatSize != idat.size()) {
        return "bytes after the zlib stream";
    }
    if (rowsSize != rowBytes * height) {
        return "rows of " + std::to_string(rowsSize) + " bytes, not " +
               std::to_string(rowBytes * height);
    }
    return "";
}
// A run of pictures through one writer: each capture decodes (strictly) to its own picture's
// RGB, whether its indexes are those of the last one, a band of rows changed, new DAC entries
// appeared, rows settled, or the size or number of colours changed.
TEST(CapturePng, EachOfARunOfPicturesDecodesToItsOwnRgb) {
    struct Picture {
        int width = 320;
        int height = 200;
        std::vector<std::uint8_t> indices;
        std::array<std::uint8_t, 768> palette{};
        std::uint32_t seed = 1;
        std::uint32_t next() {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        }
        // A dithered ramp through `colours` entries from `base`, in noise.
        void fill(int y0, int y1, unsigned base, unsigned colours) {
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < width; ++x) {
                    const unsigned ramp = static_cast<unsigned>(x + 3 * y) / 5 + next() % 3;
                    indices[static_cast<std::size_t>(y) * width + x] =
                        static_cast<std::uint8_t>(base + ramp % colours);
                }
            }
        }
        void resize(int w, int h) {
            width = w;
            height = h;
            indices.assign(static_cast<std::size_t>(w) * h, 0);
        }
    };
    Picture pic;
    pic.resize(320, 200);
    for (std::size_t i = 0; i < pic.palette.size(); ++i) {
        pic.palette[i] = static_cast<std::uint8_t>(pic.next());
    }
    pic.fill(0, 200, 16, 100);
    const auto cycle = [&] {
        // Entries 16-31 rotate by one, as a palette cycle does.
        std::uint8_t first[3];
        std::memcpy(first, &pic.palette[16 * 3], 3);
        std::memmove(&pic.palette[16 * 3], &pic.palette[17 * 3], 15 * 3);
        std::memcpy(&pic.palette[31 * 3], first, 3);
    };
    struct Phase {
        const char* name;
        int captures;
        std::function<void(int)> change;
        int depth;
    };
    const Phase phases[] = {
        {"a first picture", 1, [](int) {}, 8},
        {"only the colours change", 20, [&](int) { cycle(); }, 8},
        {"a band of rows changes every other capture", 40,
         [&](int i) {
             if (i % 2 == 0) {
                 pic.fill(90, 102, 16, 100);
             }
         },
         8},
        {"the band grows and shrinks", 6,
         [&](int i) { pic.fill(i % 2 ? 88 : 93, i % 2 ? 104 : 99, 16, 100); }, 8},
        {"an entry not shown before appears", 1,
         [&](int) { std::memset(&pic.indices[95 * 320 + 100], 250, 40); }, 8},
        {"rows far apart change together", 2,
         [&](int) {
             pic.fill(3, 4, 16, 100);
             pic.fill(190, 191, 20, 90);
         },
         8},
        {"the rows settle while the colours cycle", 40, [&](int) { cycle(); }, 8},
        {"four colours", 1, [&](int) { pic.fill(0, 200, 40, 4); }, 2},
        {"many colours again", 2, [&](int) { pic.fill(0, 200, 16, 100); }, 8},
        {"a larger picture", 3,
         [&](int) {
             pic.resize(720, 400);
             pic.fill(0, 400, 0, 60);
         },
         8},
        {"320x200 again, every row changing", 3,
         [&](int) {
             pic.resize(320, 200);
             pic.fill(0, 200, 16, 100);
         },
         8},
    };
    test::TempDir dir;
    CapturePngWriter writer;
    int number = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        for (int i = 0; i < phase.captures; ++i) {
            phase.change(i);
            char name[32];
            std::snprintf(name, sizeof name, "refresh-%06d.png", ++number);
            const auto path = dir.path() / name;
            std::string error;
            ASSERT_TRUE(writer.write(path, pic.width, pic.height, pic.indices.data(),
                                     pic.palette.data(), error))
                << error;
            ASSERT_EQ(strictProblems(path), "") << name;
            const test::RgbImage decoded = test::readPng(path);
            ASSERT_EQ(decoded.width, pic.width) << name;
            ASSERT_EQ(decoded.height, pic.height) << name;
            std::vector<std::uint8_t> rgb(pic.indices.size() * 3);
            for (std::size_t p = 0; p < pic.indices.size(); ++p) {
                std::memcpy(&rgb[p * 3], &pic.palette[pic.indices[p] * 3], 3);
            }
            ASSERT_TRUE(decoded.rgb == rgb) << name;
            EXPECT_EQ(test::pngBitDepth(path), phase.depth) << name;
        }
    }
}

// The recorder's captures of the built-in show, from the DOS prompt through the scroller, the
// palette cycling and the closing fade, are what the monitor showed at each refresh.
TEST(CapturePng, TheBuiltInShowsCapturesAreWhatTheMonitorShowed) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    test::TempDir dir;
    RenderOptions options;
    options.machine.startTicks = 0;
    options.capture = Capture::refreshes;
    options.pngDir = dir.path();
    std::vector<std::uint8_t> rgb(kMonitorMaxBytes);
    std::uint64_t checked = 0;
    std::string firstWrong;
    options.onRefresh = [&](const EmulatedPc& pc, std::uint64_t index) {
        char name[32];
        std::snprintf(name, sizeof name, "refresh-%06llu.png",
                      static_cast<unsigned long long>(index));
        const MonitorFrame frame = renderMonitor(pc, index, rgb);
        const test::RgbImage decoded = test::readPng(dir.path() / name);
        const bool same = decoded.width == frame.width && decoded.height == frame.height &&
                          std::equal(decoded.rgb.begin(), decoded.rgb.end(), rgb.begin());
        if (!same && firstWrong.empty()) {
            firstWrong = name;
        }
        ++checked;
    };
    const RenderResult r = renderShow(*image, options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(firstWrong, "");
    EXPECT_GT(checked, 900u);
}
}  // namespace
}  // namespace marquee
