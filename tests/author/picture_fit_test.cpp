// Pictures as people have them: JPEG from cameras and paint programs, any size fitted to the
// screen, and a truecolour picture quantised around the palette entries it must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "author/picture.h"
#include "author_files.h"
#include "layout/dac.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

struct Rgb {
    int r, g, b;
};

DecodedImage truecolour(unsigned w, unsigned h, Rgb (*at)(unsigned x, unsigned y)) {
    DecodedImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t{w} * h * 4);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const Rgb c = at(x, y);
            std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
            p[3] = 255;
        }
    }
    return img;
}

Rgb pixelAt(const DecodedImage& img, unsigned x, unsigned y) {
    const std::uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kBlack{0, 0, 0};

// Thirds across: red, green, blue; 600x200 is three times as wide as high.
Rgb thirds(unsigned x, unsigned) { return x < 200 ? kRed : x < 400 ? kGreen : kBlue; }

TEST(PictureFit, EachFitPlacesAWidePictureAsItSays) {
    struct Probe {
        unsigned x, y;
        Rgb colour;
    };
    const struct {
        PictureFit fit;
        std::vector<Probe> probes;
    } cases[] = {
        // Stretched: thirds of the screen's width.
        {PictureFit::scale,
         {{50, 100, kRed}, {160, 100, kGreen}, {270, 100, kBlue}, {160, 0, kGreen}}},
        // The screen filled at 4:3: the middle 267 of 600 columns, 40 screen columns of red
        // and blue at the sides.
        {PictureFit::crop,
         {{20, 100, kRed}, {60, 100, kGreen}, {260, 0, kGreen}, {300, 199, kBlue}}},
        // All of it at its shape: 89 rows in the middle, black above and below.
        {PictureFit::pad,
         {{160, 10, kBlack},
          {160, 54, kBlack},
          {50, 100, kRed},
          {270, 100, kBlue},
          {160, 56, kGreen},
          {160, 143, kGreen},
          {160, 145, kBlack}}},
    };
    for (const auto& c : cases) {
        DecodedImage img = truecolour(600, 200, thirds);
        std::string error;
        ASSERT_TRUE(fitPicture(img, c.fit, error)) << error;
        ASSERT_EQ(img.width, 320u);
        ASSERT_EQ(img.height, 200u);
        for (const Probe& p : c.probes) {
            const Rgb got = pixelAt(img, p.x, p.y);
            EXPECT_TRUE(near(got, p.colour))
                << static_cast<int>(c.fit) << " at " << p.x << "," << p.y << ": " << got.r << " "
                << got.g << " " << got.b;
        }
    }
}

TEST(PictureFit, TruecolourIsAveragedAndIndexedKeepsItsColours) {
    // Single-pixel black and white checks: averaged down they are an even grey, which taking
    // every other pixel would never give.
    DecodedImage checks = truecolour(640, 400, [](unsigned x, unsigned y) {
        return (x + y) % 2 ? Rgb{255, 255, 255} : kBlack;
    });
    std::string error;
    ASSERT_TRUE(fitPicture(checks, PictureFit::scale, error)) << error;
    for (unsigned y = 0; y < 200; y += 13) {
        for (unsigned x = 0; x < 320; x += 11) {
            ASSERT_TRUE(near(pixelAt(checks, x, y), {128, 128, 128}, 2)) << x << "," << y;
        }
    }
    // Twice as large: each pixel a whole 2 x 2 block, nothing blended.
    DecodedImage small = truecolour(160, 100, [](unsigned x, unsigned y) {
        return Rgb{static_cast<int>(x), static_cast<int>(y), 7};
    });
    ASSERT_TRUE(fitPicture(small, PictureFit::scale, error)) << error;
    for (unsigned y = 0; y < 200; y += 3) {
        for (unsigned x = 0; x < 320; x += 5) {
            ASSERT_TRUE(near(pixelAt(small, x, y),
                             {static_cast<int>(x / 2), static_cast<int>(y / 2), 7}, 0))
                << x << "," << y;
        }
    }
    // An indexed picture keeps its indices (cycling ranges stay true); its bars take the
    // entry nearest black.
    DecodedImage indexed;
    indexed.width = 640;
    indexed.height = 200;
    indexed.indexed = true;
    indexed.pixels.resize(640 * 200);
    for (std::size_t i = 0; i < indexed.pixels.size(); ++i) {
        indexed.pixels[i] = static_cast<std::uint8_t>(100 + (i % 640) % 2);
    }
    indexed.palette8.fill(200);
    indexed.palette8[7 * 3] = indexed.palette8[7 * 3 + 1] = indexed.palette8[7 * 3 + 2] = 3;
    ASSERT_TRUE(fitPicture(indexed, PictureFit::pad, error)) << error;
    EXPECT_EQ(indexed.pixels[0], 7);
    EXPECT_EQ(indexed.pixels[100 * 320 + 160] & ~1, 100);
    EXPECT_EQ(indexed.pixels[199 * 320 + 319], 7);

    // Without a fit, another size is an error naming it.
    DecodedImage other = truecolour(100, 60, thirds);
    EXPECT_FALSE(fitPicture(other, PictureFit::none, error));
    EXPECT_NE(error.find("100x60"), std::string::npos) << error;
}

TEST(PictureFit, KeptEntriesKeepTheirColoursAndNoPixelTakesThem) {
    DecodedImage photo = truecolour(320, 200, [](unsigned x, unsigned y) {
        return Rgb{static_cast<int>(x / 8 * 6), static_cast<int>(y / 8 * 10), 128};
    });
    PictureOptions options;
    for (unsigned e = 100; e <= 163; ++e) {
        options.keep.entries.set(e);
    }
    options.keep.entries.set(5);
    for (std::size_t i = 0; i < 768; ++i) {
        options.keep.colours[i] = static_cast<std::uint8_t>(i % 64);
    }
    std::string error;
    const auto pic = toShowPicture(photo, options, error);
    ASSERT_TRUE(pic) << error;
    for (unsigned e = 0; e < 256; ++e) {
        if (options.keep.entries[e]) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(pic->palette[e * 3 + c], (e * 3 + c) % 64) << e;
            }
        }
    }
    double error6 = 0;
    for (std::size_t i = 0; i < pic->pixels.size(); ++i) {
        ASSERT_FALSE(options.keep.entries[pic->pixels[i]]) << "pixel " << i;
        for (int c = 0; c < 3; ++c) {
            error6 +=
                std::abs(pic->palette[pic->pixels[i] * 3 + c] - dacFrom8(photo.pixels[i * 4 + c]));
        }
    }
    // 191 entries left still draw the gradient closely.
    EXPECT_LT(error6 / (64000.0 * 3), 1.5);

    // Keeping all but one leaves the picture nothing to draw with.
    options.keep.entries.set();
    options.keep.entries.reset(9);
    EXPECT_FALSE(toShowPicture(photo, options, error));
    EXPECT_NE(error.find("at least 2"), std::string::npos) << error;
}

TEST(PictureFiles, JpegFromCamerasAndPaintPrograms) {
    if (test::runCommand("command -v convert").status != 0) {
        GTEST_SKIP() << "needs imagemagick (make setup installs it)";
    }
    test::TempDir dir;
    const auto make = [&](const std::string& name, const std::string& args) {
        const auto path = dir.path() / name;
        const auto r = test::runCommand("convert " + args + " " + path.string());
        EXPECT_EQ(r.status, 0) << r.output;
        return test::readBytes(path);
    };
    std::string error;
    // A flat colour at 320x200, through the whole reader.
    const auto flat = make("flat.jpg", "-size 320x200 xc:'rgb(200,40,90)' -quality 95");
    const auto pic = readPicture(flat, {}, error);
    ASSERT_TRUE(pic) << error;
    const std::uint8_t* c = &pic->palette[pic->pixels[32100] * 3];
    EXPECT_NEAR(c[0], dacFrom8(200), 1);
    EXPECT_NEAR(c[1], dacFrom8(40), 1);
    EXPECT_NEAR(c[2], dacFrom8(90), 1);
    // Grey and progressive.
    const auto grey = decodeJpeg(make("grey.jpg",
                                      "-size 64x48 gradient:white-black -colorspace Gray "
                                      "-interlace JPEG"),
                                 error);
    ASSERT_TRUE(grey) << error;
    EXPECT_EQ(grey->width, 64u);
    const Rgb g = pixelAt(*grey, 10, 40);
    EXPECT_TRUE(g.r == g.g && g.g == g.b);
    // A phone's portrait photo, stored on its side with Exif orientation 6 (turn right): a
    // 12x20 picture with its blue corner at the top left becomes 20x12 with it at the top right.
    const auto sideways = test::readBytes(std::string(MARQUEE_SOURCE_DIR) +
                                          "/tests/fuzz/corpus/jpeg/exif-orientation-6.jpg");
    const auto upright = decodeJpeg(sideways, error);
    ASSERT_TRUE(upright) << error;
    EXPECT_EQ(upright->width, 20u);
    EXPECT_EQ(upright->height, 12u);
    EXPECT_TRUE(near(pixelAt(*upright, 17, 2), kBlue, 40));
    EXPECT_TRUE(near(pixelAt(*upright, 2, 2), kRed, 40));
    // Cut short, or made for print: refused with the reason.
    std::vector<std::uint8_t> cut(flat.begin(),
                                  flat.begin() + static_cast<std::ptrdiff_t>(flat.size() / 2));
    EXPECT_FALSE(decodeJpeg(cut, error));
    EXPECT_NE(error.find("damaged JPEG"), std::string::npos) << error;
    EXPECT_FALSE(decodeJpeg(make("print.jpg", "-size 16x16 xc:red -colorspace CMYK"), error));
    EXPECT_NE(error.find("CMYK"), std::string::npos) << error;
}

}  // namespace
}  // namespace marquee
