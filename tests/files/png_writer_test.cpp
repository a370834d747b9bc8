// Captures of the monitor as indexed PNGs decode to exactly the RGB picture the monitor shows,
// at the smallest bit depth their colours allow.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "files/png_writer.h"
#include "platform/emulated_pc.h"
#include "platform/monitor.h"
#include "record/decoded_media.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

TEST(ColourPng, DecodesToTheMonitorsRgbAtTheSmallestDepth) {
    struct Case {
        const char* name;
        std::function<void(MachineSettings&)> settings;
        std::function<void(EmulatedPc&)> setUp;
        int depth;
    };
    const Case cases[] = {
        {"the DOS prompt: grey on black", [](MachineSettings&) {}, [](EmulatedPc&) {}, 1},
        {"text in all sixteen attribute colours",
         [](MachineSettings& s) {
             for (std::size_t i = 0; i < kTextScreenBytes; i += 2) {
                 s.textScreen[i] = static_cast<std::uint8_t>(i / 2);
                 s.textScreen[i + 1] = static_cast<std::uint8_t>(i / 2 % 16 | (i / 32 % 8) << 4);
             }
         },
         [](EmulatedPc&) {}, 4},
        {"mode 13h, three colours", [](MachineSettings&) {},
         [](EmulatedPc& pc) {
             pc.setVideoMode(0x13);
             std::vector<std::uint8_t> pixels(64000);
             for (std::size_t i = 0; i < pixels.size(); ++i) {
                 pixels[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 4 : i % 5 == 0 ? 9 : 0);
             }
             pc.writeVideoMemory(0, pixels.data(), pixels.size());
         },
         2},
        {"mode 13h, every index, equal DAC entries shared", [](MachineSettings&) {},
         [](EmulatedPc& pc) {
             pc.setVideoMode(0x13);
             std::vector<std::uint8_t> pixels(64000);
             for (std::size_t i = 0; i < pixels.size(); ++i) {
                 pixels[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
             }
             pc.writeVideoMemory(0, pixels.data(), pixels.size());
             const std::uint8_t grey[3] = {0x20, 0x20, 0x20};
             for (std::uint8_t entry : {1, 100, 200}) {
                 pc.setDacEntries(entry, 1, grey);
             }
         },
         8},
        {"the screen off", [](MachineSettings&) {},
         [](EmulatedPc& pc) {
             pc.setVideoMode(0x13);
             pc.screenOff();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSettings settings = defaultMachineSettings();
        c.settings(settings);
        auto pc = std::make_unique<EmulatedPc>(settings);
        c.setUp(*pc);

        std::vector<std::uint8_t> rgb(kMonitorMaxBytes);
        const MonitorFrame frame = renderMonitor(*pc, 0, rgb);
        std::vector<std::uint8_t> indices(kMonitorMaxPixels);
        std::array<std::uint8_t, 768> palette;
        ASSERT_EQ(renderMonitorIndexed(*pc, 0, indices, palette).width, frame.width);
        const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
        const unsigned colours = packColours(indices.data(), pixels, palette.data());

        test::TempDir dir;
        const auto path = dir.path() / "capture.png";
        std::string error;
        ASSERT_TRUE(writeColourPng(path, frame.width, frame.height, indices.data(), palette.data(),
                                   colours, error))
            << error;
        const test::RgbImage decoded = test::readPng(path);
        ASSERT_EQ(decoded.width, frame.width);
        ASSERT_EQ(decoded.height, frame.height);
        EXPECT_TRUE(std::equal(decoded.rgb.begin(), decoded.rgb.end(), rgb.begin()));
        EXPECT_EQ(test::pngBitDepth(path), c.depth);
    }
}

}  // namespace
}  // namespace marquee
