// Show images from anyone: random bytes in every setting, table, state field and content
// area. The show runs its frames, closes and exits; under the sanitizers nothing is read or
// written outside its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "record/recorder.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t operator()(std::uint32_t n) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % n;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>((*this)(256)); }
    void fill(std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = byte();
        }
    }

private:
    std::uint32_t state_;
};

// Bytes that often form commands, so the random scripts reach the handlers.
void randomScript(Random& random, ShowImage& image) {
    static const char* const pieces[] = {"[Tf ", "[Td ", "[Ts ", "[Tc ", "[Ti ", "[Tg ", "[Tw ",
                                         "[Tl ", "[Tr ", "[Tt ", "[Tb ", "[Tm ", "[Tv ", "[Cc ",
                                         "[Cs ", "[Cd ", "[Cf ", "[Cl ", "[Pc ", "[Pr ", "[Sb ",
                                         "[M ",  "[E",   "[[",   ",",    "]",    "[END]"};
    std::size_t at = 0;
    while (at < kScriptBytes) {
        const std::uint32_t pick = random(4);
        std::string piece;
        if (pick == 0) {
            piece = pieces[random(std::size(pieces))];
        } else if (pick == 1) {
            piece = std::to_string(random(2) ? random(400) : random(100000));
        } else {
            piece.push_back(static_cast<char>(random(3) == 0 ? random(256) : 'a' + random(26)));
        }
        const std::size_t n = std::min(piece.size(), kScriptBytes - at);
        std::memcpy(image.scriptText + at, piece.data(), n);
        at += n;
    }
}

TEST(RandomImages, RunTheirFramesCloseAndExit) {
    Random random(20261222);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto image = std::make_unique<ShowImage>();
        copyBuiltinShow(*image);
        // Tables, settings and state: the whole area, then a few fields held near their
        // ranges so that more of the show's paths are walked than the catch-alls.
        auto* tables = reinterpret_cast<std::uint8_t*>(image->semitoneRatio);
        random.fill(tables, static_cast<std::size_t>(image->scriptText - tables));
        random.fill(image->numberBuffer,
                    static_cast<std::size_t>(image->picturePalette - image->numberBuffer));
        // The buffers, which a valid image holds zero, and the bytes before them.
        random.fill(image->bytes(), static_cast<std::size_t>(tables - image->bytes()));
        if (random(2)) {
            randomScript(random, *image);
        } else {
            random.fill(image->scriptText, kScriptBytes);
        }
        // Most channels off: a pass over sixteen full-palette rotations is slow to emulate.
        for (auto& mode : image->cycleMode) {
            if (random(4) != 0) {
                mode = 2;
            }
        }
        if (random(2)) {
            image->textEffect = static_cast<std::int8_t>(random(5));
            image->openTransition = static_cast<std::int8_t>(random(11));
            image->closeTransition = static_cast<std::int8_t>(random(12));
        }
        if (random(2)) {
            image->bandY.set(static_cast<std::uint16_t>(random(210)));
            image->scrollSpeed.set(static_cast<std::uint16_t>(random(10)));
            image->fontNumber = static_cast<std::uint8_t>(random(9));
        }
        RenderOptions options;
        options.frames = 200;
        options.machine.startTicks = random(0x1800B0);
        const RenderResult r = renderShow(*image, options);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.showFrames, 200u);
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
}  // namespace marquee
