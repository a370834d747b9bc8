// `marquee sheet` from the outside: the PNG it writes is decoded and each part held against the
// show's own data (the picture and palette, the cycling ranges and their direction, the glyphs
// of each font slot, the colour maps, the tune's notes and length, frames of the run).
#include "record/sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "files/atomic_file.h"
#include "layout/dac.h"
#include "platform/emulated_pc.h"
#include "record/decoded_media.h"
#include "show/builtin_show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::RgbImage;

Rgb pixel(const RgbImage& png, int x, int y) {
    const std::uint8_t* p = png.at(x, y);
    return {p[0], p[1], p[2]};
}

Rgb entryColour(const ShowImage& image, int entry) {
    const std::uint8_t* p = &image.picturePalette[entry * 3];
    return {dacTo8(p[0]), dacTo8(p[1]), dacTo8(p[2])};
}

// Whether `text` stands at (x, y) in the ROM font of that height: every set bit of each glyph
// one colour, every clear bit another.
bool textAt(const RgbImage& png, int x, int y, const std::string& text, unsigned height) {
    const auto font = romFont(height);
    const Rgb ink = [&] {
        for (std::size_t i = 0; i < text.size(); ++i) {
            for (unsigned r = 0; r < height; ++r) {
                const std::uint8_t bits = font[static_cast<std::uint8_t>(text[i]) * height + r];
                for (int b = 0; b < 8; ++b) {
                    if ((bits >> (7 - b)) & 1) {
                        return pixel(png, x + static_cast<int>(i) * 8 + b, y + static_cast<int>(r));
                    }
                }
            }
        }
        return Rgb{};
    }();
    const Rgb paper = pixel(png, x - 1, y);
    if (ink == paper) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (unsigned r = 0; r < height; ++r) {
            const std::uint8_t bits = font[static_cast<std::uint8_t>(text[i]) * height + r];
            for (int b = 0; b < 8; ++b) {
                const Rgb p = pixel(png, x + static_cast<int>(i) * 8 + b, y + static_cast<int>(r));
                if (!(p == (((bits >> (7 - b)) & 1) ? ink : paper))) {
                    return false;
                }
            }
        }
    }
    return true;
}

// A show with something of everything: a picture of stripes in a palette of its own, a
// channel cycling from the start and one the script sets (through entry 255, downward), two
// colour commands, a slot with glyphs of a pattern, an empty slot a font draws from, a tune
// of a note, a rest and a shorter-sounding note.
std::unique_ptr<ShowImage> fixture() {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    for (int e = 0; e < 256; ++e) {
        image->picturePalette[e * 3] = static_cast<std::uint8_t>(e % 64);
        image->picturePalette[e * 3 + 1] = static_cast<std::uint8_t>((e / 4) % 64);
        image->picturePalette[e * 3 + 2] = static_cast<std::uint8_t>(63 - e % 64);
    }
    for (std::size_t y = 0; y < kScreenHeight; ++y) {
        for (std::size_t x = 0; x < kScreenWidth; ++x) {
            image->picturePixels[y * kScreenWidth + x] =
                static_cast<std::uint8_t>((x / 3 + y) & 255);
        }
    }
    for (std::size_t ch = 0; ch < kCycleChannels; ++ch) {
        image->cycleMode[ch] = 2;
    }
    image->cycleFirst[0] = 10;
    image->cycleLast[0] = 20;
    image->cycleMode[0] = 0;
    image->cycleDelay[0] = 3;
    const char script[] = "Hello [Cc 5,250,5,1,2]there[Tc 15] and [Ti 1,64]more[END]";
    std::memset(image->scriptText, 0, kScriptBytes);
    std::memcpy(image->scriptText, script, sizeof script - 1);
    std::fill(std::begin(image->colourMap), std::end(image->colourMap), std::uint8_t{0x20});
    // Slot 1 empty and drawn by font 4; slot 2 glyph c, row r = c ^ r.
    std::memset(image->customFonts + kCustomFontSlotBytes, 0, kCustomFontSlotBytes);
    image->fontRomSelect[4].set(0);
    image->fontHeights[4].set(16);
    image->fontHeights[5].set(12);
    image->fontRomSelect[5].set(0);
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 12; ++r) {
            image->customFonts[2 * kCustomFontSlotBytes + c * 12 + r] =
                static_cast<std::uint8_t>(c ^ r);
        }
    }
    // C3 for 10 ticks, a rest of 5, A3 for 20 ticks sounding half of them.
    setTuneEvent(*image, 0, {3, 1, 0, 10 * kDurationPerTick});
    setTuneEvent(*image, 1, {3, 0, 0, 5 * kDurationPerTick});
    setTuneEvent(*image, 2, {3, 10, 5, 20 * kDurationPerTick});
    image->setTuneHeaderCount(3);
    return image;
}

TEST(Sheet, EachPartOfThePngShowsTheShowsOwnData) {
    test::TempDir dir;
    const auto image = fixture();
    const auto show = dir.path() / "fixture.show";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(show, image.get(), sizeof *image, error)) << error;
    const auto out = dir.path() / "sheet.png";
    const auto run = test::runCommand(test::marqueeBinary() + " sheet " + show.string() + " -o " +
                                      out.string() + " --frames 60 --strip 4");
    ASSERT_EQ(run.status, 0) << run.output;
    const RgbImage png = test::readPng(out);
    ASSERT_GT(png.width, 0);

    SheetOptions options;
    options.frames = 60;
    options.stripFrames = 4;
    const Sheet sheet = makeSheet(*image, options);
    ASSERT_TRUE(sheet.ok) << sheet.error;
    const SheetLayout& layout = sheet.layout;
    ASSERT_EQ(png.width, sheet.canvas.width());
    ASSERT_EQ(png.height, sheet.canvas.height());

    // The picture, each pixel a 2 x 2 block of its palette colour.
    for (int y = 0; y < 200; y += 7) {
        for (int x = 0; x < 320; x += 5) {
            const Rgb want = entryColour(*image, image->picturePixels[y * 320 + x]);
            ASSERT_EQ(pixel(png, layout.picture.x + 2 * x + 1, layout.picture.y + 2 * y + 1), want)
                << x << "," << y;
        }
    }
    // The palette, 256 entries across.
    for (int e = 0; e < 256; ++e) {
        const int x = layout.palette.x + e * SheetLayout::kPaletteEntryWidth + 2;
        ASSERT_EQ(pixel(png, x, layout.palette.y + 20), entryColour(*image, e)) << e;
    }

    // The cycling: the stored channel and the one the script sets, each bar over exactly its
    // range, with arrows the way the colours move.
    ASSERT_EQ(layout.cycles.size(), 2u);
    struct Want {
        int channel, first, last;
        bool down;
        int delay;
        const char* where;
    };
    const Want wants[] = {{0, 10, 20, false, 3, "at start"}, {5, 250, 5, true, 2, "byte 7"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const SheetLayout::Cycle& c = layout.cycles[i];
        const Want& w = wants[i];
        EXPECT_EQ(c.channel, w.channel);
        EXPECT_EQ(c.first, w.first);
        EXPECT_EQ(c.last, w.last);
        EXPECT_EQ(c.down, w.down);
        EXPECT_EQ(c.delay, w.delay);
        EXPECT_EQ(c.where, w.where);
        EXPECT_TRUE(textAt(png, c.labelX, c.labelY, c.label, 8)) << c.label;
        EXPECT_NE(c.label.find(w.down ? "down" : "up"), std::string::npos) << c.label;
        // The bar's ends lie on the range's first entry and after its last.
        const int y = c.bar.y + c.bar.h / 2;
        const int firstX = layout.palette.x + w.first * SheetLayout::kPaletteEntryWidth;
        const Rgb background = pixel(png, 1, 1);
        EXPECT_EQ(pixel(png, firstX - 1, y), background) << i;
        EXPECT_NE(pixel(png, firstX, y), background) << i;
        const Rect& end = c.wrapped.w > 0 ? c.wrapped : c.bar;
        const int afterX = layout.palette.x + (w.last + 1) * SheetLayout::kPaletteEntryWidth;
        EXPECT_NE(pixel(png, afterX - 1, y), background) << i;
        EXPECT_EQ(end.x + end.w, afterX) << i;
        int ups = 0;
        int downs = 0;
        for (int x = c.bar.x; x + 8 <= c.bar.x + c.bar.w; ++x) {
            ups += textAt(png, x, c.bar.y + 2, ">", 8);
            downs += textAt(png, x, c.bar.y + 2, "<", 8);
        }
        EXPECT_GT(w.down ? downs : ups, 0) << i;
        EXPECT_EQ(w.down ? ups : downs, 0) << i;
    }

    // The font slots: slot 2's glyphs bit for bit; slot 1 plainly marked as drawing nothing.
    const SheetLayout::FontSlot& patterned = layout.fonts[2];
    EXPECT_EQ(patterned.height, 12u);
    EXPECT_FALSE(patterned.empty);
    const Rgb off = pixel(png, patterned.gridX, patterned.gridY);  // glyph 0, row 0: 0 ^ 0
    for (int c : {1, 77, 128, 255}) {
        for (int r = 0; r < 12; ++r) {
            const int bits = c ^ r;
            for (int b = 0; b < 8; ++b) {
                const Rgb p = pixel(png, patterned.gridX + (c % 16) * patterned.cellW + b,
                                    patterned.gridY + (c / 16) * patterned.cellH + r);
                ASSERT_EQ(!(p == off), ((bits >> (7 - b)) & 1) != 0) << c << " row " << r;
            }
        }
    }
    const SheetLayout::FontSlot& blank = layout.fonts[1];
    EXPECT_TRUE(blank.empty);
    EXPECT_EQ(blank.fonts, std::vector<int>{4});
    const std::string warning = "font 4: blank text";
    bool warned = false;
    for (int y = blank.gridY; y < blank.gridY + 16 * blank.cellH && !warned; ++y) {
        for (int x = blank.gridX; x < blank.gridX + 16 * blank.cellW && !warned; ++x) {
            warned = textAt(png, x, y, warning, 8);
        }
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(layout.fonts[3].fonts.empty());

    // The colour maps: as stored, after [Tc 15], after [Ti 1,64] (row r takes 64 + r).
    ASSERT_EQ(layout.colourMaps.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        const SheetLayout::ColourMap& map = layout.colourMaps[m];
        for (int r = 0; r < 32; ++r) {
            for (int k = 0; k < 8; ++k) {
                const int entry = m == 0 ? 0x20 : m == 1 ? 15 : 64 + r;
                const Rgb p = pixel(png, map.cells.x + k * SheetLayout::ColourMap::kCellW + 2,
                                    map.cells.y + r * SheetLayout::ColourMap::kCellH + 1);
                ASSERT_EQ(p, entryColour(*image, entry)) << m << " row " << r << " col " << k;
            }
        }
    }
    EXPECT_TRUE(
        textAt(png, layout.colourMaps[2].labelX, layout.colourMaps[2].labelY + 10, "[Ti 1,64]", 8));

    // The tune: its length in the heading, and each note where and as long as it sounds.
    const SheetLayout::Tune& tune = layout.tune;
    EXPECT_EQ(tune.ticks, 35u);
    EXPECT_EQ(tune.label, "tune: 3 events, 35 ticks, 1.92 s a pass");
    EXPECT_TRUE(textAt(png, tune.labelX, tune.labelY, tune.label, 16));
    EXPECT_EQ(tune.lowest, 36);
    EXPECT_EQ(tune.highest, 45);
    const auto at = [&](double tick, int semitone) {
        return pixel(png, tune.roll.x + static_cast<int>(tick * tune.pixelsPerTick),
                     tune.roll.y + (tune.highest - semitone) * tune.rowHeight + 1);
    };
    const Rgb empty = at(12.5, 36);  // the rest
    EXPECT_NE(at(5, 36), empty);
    EXPECT_EQ(at(5, 45), empty);
    const Rgb sounding = at(20, 45);  // A3 sounds for ticks 15-25 of its 15-35
    const Rgb silent = at(30, 45);
    EXPECT_NE(sounding, empty);
    EXPECT_NE(silent, empty);
    EXPECT_NE(silent, sounding);
    EXPECT_EQ(at(30, 36), empty);

    // The frames: each the refresh it names, as the recorder writes it, averaged down.
    ASSERT_EQ(layout.frames.size(), 4u);
    const auto refs = dir.path() / "refs";
    const auto rendered =
        test::runCommand(test::marqueeBinary() + " render " + show.string() +
                         " --frames 60 --start-ticks 0 --capture refreshes --png " + refs.string());
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    double lastMean = -1.0;
    for (const SheetLayout::Frame& f : layout.frames) {
        char name[32];
        std::snprintf(name, sizeof name, "refresh-%06llu.png",
                      static_cast<unsigned long long>(f.refresh));
        const RgbImage ref = test::readPng(refs / name);
        ASSERT_EQ(ref.width, 320) << name;
        for (int c = 0; c < 3; ++c) {
            double want = 0;
            for (std::size_t i = static_cast<std::size_t>(c); i < ref.rgb.size(); i += 3) {
                want += ref.rgb[i];
            }
            want /= 320.0 * 200.0;
            double got = 0;
            for (int y = 0; y < f.at.h; ++y) {
                for (int x = 0; x < f.at.w; ++x) {
                    got += png.at(f.at.x + x, f.at.y + y)[c];
                }
            }
            got /= f.at.w * f.at.h;
            EXPECT_NEAR(got, want, 1.0) << name << " channel " << c;
            if (c == 0) {
                EXPECT_NE(got, lastMean) << "two frames alike: " << name;
                lastMean = got;
            }
        }
    }
}

TEST(Sheet, RefusesWhatItCannotDrawAndWritesNothing) {
    test::TempDir dir;
    const auto out = dir.path() / "sheet.png";
    for (const std::string args : {" sheet no-such.show -o ", " sheet -o "}) {
        const bool named = args.find("no-such") != std::string::npos;
        const auto r =
            test::runCommand(test::marqueeBinary() + args + (named ? out.string() : std::string()));
        EXPECT_NE(r.status, 0) << args << r.output;
        EXPECT_FALSE(std::filesystem::exists(out)) << args;
    }
    const auto broken = dir.path() / "show.toml";
    std::ofstream(broken) << "bandY = \n";
    const auto r = test::runCommand(test::marqueeBinary() + " sheet " + broken.string() + " -o " +
                                    out.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("show.toml:1:"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace marquee
