// Pictures written by tools no one here wrote (netpbm, ImageMagick) read back pixel for pixel.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>

#include "author/picture.h"
#include "author_files.h"
#include "layout/dac.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::TestPicture;

// Colours are compared through each picture's own palette, not by index, because a converter may
// reorder or merge palette entries and still show the same picture. An ASSERT in here returns only
// from this helper, so a caller that must stop after a mismatch has to check for it itself.
void expectSameColours(const Picture& got, const TestPicture& want) {
    ASSERT_EQ(got.pixels.size(), 64000u);
    int wrong = 0;
    // The size check above must come first, since this loop indexes 64000 pixels without looking
    // at the size again. It gives up after five mismatches, so a wholly wrong picture doesn't
    // print 64000 failures.
    for (std::size_t i = 0; i < 64000 && wrong < 5; ++i) {
        const std::uint8_t* a = &got.palette[got.pixels[i] * 3];
        const std::uint8_t* b = &want.palette[want.pixels[i] * 3];
        if (std::memcmp(a, b, 3) != 0) {
            ADD_FAILURE() << "pixel " << i % 320 << "," << i / 320 << ": " << int(a[0]) << " "
                          << int(a[1]) << " " << int(a[2]) << " instead of " << int(b[0]) << " "
                          << int(b[1]) << " " << int(b[2]);
            ++wrong;
        }
    }
}

// One source picture goes through each outside encoder and back through readPicture, so the reader
// is tested against files its own code had no part in writing.
TEST(PictureFiles, ToolWrittenFilesKeepEveryPixelsColour) {
    test::TempDir dir;
    const TestPicture source;
    const auto png = dir.path() / "in.png";
    test::writeBytes(png, source.png());
    const std::string in = png.string();
    const struct {
        const char* name;
        // The output path is appended directly, so each command must end in a redirection or in a
        // format prefix such as BMP3:. The prefix also fixes the format for names like
        // out.bmp-plain, whose ending names none.
        std::string command;
    } cases[] = {
        {"pcx", "pngtopnm " + in + " | ppmtopcx -8bit > "},
        {"ilbm", "pngtopnm " + in + " | ppmtoilbm -maxplanes 8 > "},
        {"bmp", "convert " + in + " -type palette BMP3:"},
        {"bmp-plain", "convert " + in + " -type palette -compress none BMP3:"},
        {"gif", "convert " + in + " GIF:"},
        {"gif-interlaced", "convert " + in + " -interlace GIF GIF:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = dir.path() / (std::string("out.") + c.name);
        const auto r = test::runCommand("(" + c.command + out.string() + ")");
        ASSERT_EQ(r.status, 0) << r.output;
        std::string error;
        const auto pic = readPicture(test::readBytes(out), {}, error);
        ASSERT_TRUE(pic) << error;
        expectSameColours(*pic, source);
    }
}

TEST(PictureFiles, IndexedPngKeepsIndicesAndPaletteExactly) {
    TestPicture source;
    // Only the red component is changed, since entry e starts at byte e * 3.
    source.palette[255 * 3] = 63;  // an entry no pixel uses still arrives
    std::string error;
    const auto pic = readPicture(source.png(), {}, error);
    ASSERT_TRUE(pic) << error;
    // Equal indices ask more than equal colours: a reader that renumbered the palette would pass
    // expectSameColours and fail here.
    EXPECT_EQ(pic->pixels, source.pixels);
    EXPECT_EQ(0, std::memcmp(pic->palette.data(), source.palette, 768));
}

TEST(PictureFiles, TruecolourPhotoIsQuantisedTo256Colours) {
    test::TempDir dir;
    const auto photo = dir.path() / "photo.png";
    const auto r = test::runCommand(
        "convert -size 320x200 plasma:fractal -seed 7 -type TrueColor PNG24:" + photo.string());
    ASSERT_EQ(r.status, 0) << r.output;
    const auto bytes = test::readBytes(photo);
    std::string error;
    // The decoded but unquantised picture is the reference for the error sum. It must not be
    // indexed, because the sum below steps through it at 4 bytes a pixel.
    auto rgb = decodePng(bytes, error);
    ASSERT_TRUE(rgb) << error;
    ASSERT_FALSE(rgb->indexed);
    for (bool dither : {false, true}) {
        PictureOptions options;
        options.dither = dither;
        const auto pic = readPicture(bytes, options, error);
        ASSERT_TRUE(pic) << error;
        // Close to the photo: the mean error per component stays within a couple of 6-bit steps.
        double sum = 0;
        for (std::size_t i = 0; i < 64000; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The palette holds 6-bit components and the photo 8-bit ones, so dacFrom8 brings
                // the photo to the palette's scale before subtracting.
                sum += std::abs(pic->palette[pic->pixels[i] * 3 + c] -
                                dacFrom8(rgb->pixels[i * 4 + c]));
            }
        }
        // The mean is over 64000 * 3 = 192000 components, so the summed error must stay below
        // 384000, with dithering as without.
        EXPECT_LT(sum / (64000 * 3), 2.0) << "dither " << dither;
    }
}

TEST(PictureFiles, WrongSizeAndUnknownFormatsAreClearErrors) {
    test::TempDir dir;
    const auto small = dir.path() / "small.png";
    ASSERT_EQ(test::runCommand("convert -size 100x60 xc:red PNG8:" + small.string()).status, 0);
    std::string error;
    // The default options ask for no fitting, so a picture of another size is refused instead of
    // being scaled.
    EXPECT_FALSE(readPicture(test::readBytes(small), {}, error));
    EXPECT_NE(error.find("100x60"), std::string::npos) << error;
    EXPECT_FALSE(readPicture(test::bytesOf("hello"), {}, error));
    EXPECT_NE(error.find("not a picture"), std::string::npos) << error;
}

// ppmtoilbm writes no colour cycling, so the ranges come from a hand-built ILBM.
std::vector<std::uint8_t> ilbmWithCycles(bool chunky = false) {
    // Chunks collect in body first, because the FORM header in front of them needs their total
    // length.
    std::vector<std::uint8_t> body;
    auto chunk = [&](const char* id, const std::vector<std::uint8_t>& data) {
        body.insert(body.end(), id, id + 4);
        const auto n = static_cast<std::uint32_t>(data.size());
        for (int s = 24; s >= 0; s -= 8) {
            body.push_back(static_cast<std::uint8_t>(n >> s));
        }
        body.insert(body.end(), data.begin(), data.end());
        // An odd-sized chunk is followed by a pad byte that its length field does not count, which
        // keeps the next chunk on an even offset.
        if (n & 1) {
            body.push_back(0);
        }
    };
    // Big-endian fields: 0x0140 by 0x00C8 is 320 by 200, then a zero origin, 8 planes, and no
    // masking or compression. The last four bytes repeat the size for the page.
    chunk("BMHD",
          {0x01, 0x40, 0x00, 0xC8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 10, 11, 0x01, 0x40, 0x00, 0xC8});
    std::vector<std::uint8_t> cmap(768);
    for (int i = 0; i < 256; ++i) {
        // Entry i has red i and no green or blue.
        cmap[i * 3] = static_cast<std::uint8_t>(i);
    }
    chunk("CMAP", cmap);
    // 60 steps a second (rate 16384), forward, entries 16-31.
    chunk("CRNG", {0, 0, 0x40, 0x00, 0, 1, 16, 31});
    // Reversed, 4096 (15 steps a second), entries 32-47.
    chunk("CRNG", {0, 0, 0x10, 0x00, 0, 3, 32, 47});
    // Inactive: left out.
    chunk("CRNG", {0, 0, 0x10, 0x00, 0, 0, 50, 60});
    // Backwards every half second, entries 64-79.
    chunk("CCRT", {0xFF, 0xFF, 64, 79, 0, 0, 0, 0, 0, 0x07, 0xA1, 0x20, 0, 0});
    // Uncompressed body: 8 planes of 40 bytes per row; pixel x of every row is colour x & 255.
    std::vector<std::uint8_t> pixels;
    // The chunky form stores one byte a pixel. Exactly one of the two loops runs, and either gives
    // 64000 bytes.
    for (int y = 0; y < 200 && chunky; ++y) {
        for (int x = 0; x < 320; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x & 255));
        }
    }
    for (int y = 0; y < 200 && !chunky; ++y) {
        for (int p = 0; p < 8; ++p) {
            for (int xb = 0; xb < 40; ++xb) {
                std::uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    // The shift binds tighter than the &, so this tests bit p of the colour. Pixel
                    // 300 has colour 44 (binary 101100): it sits in byte 37, bit 4 of the row, so
                    // mask 0x08 is set in planes 2, 3 and 5.
                    if (((xb * 8 + bit) & 255) >> p & 1) {
                        v = static_cast<std::uint8_t>(v | (0x80 >> bit));
                    }
                }
                pixels.push_back(v);
            }
        }
    }
    chunk("BODY", pixels);
    std::vector<std::uint8_t> file = {'F', 'O', 'R', 'M'};
    // The FORM length counts the 4-byte type and the chunks, but not the 8 bytes of "FORM" and the
    // length itself.
    const auto n = static_cast<std::uint32_t>(body.size() + 4);
    for (int s = 24; s >= 0; s -= 8) {
        file.push_back(static_cast<std::uint8_t>(n >> s));
    }
    file.insert(file.end(), {'I', 'L', 'B', 'M'});
    if (chunky) {
        // The type sits at offset 8, after "FORM" and the length. Both types are 4 bytes, so the
        // length stays right.
        std::memcpy(file.data() + 8, "PBM ", 4);
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(PictureFiles, IlbmCyclingRangesBecomeCycleChannels) {
    std::string error;
    const auto pic = readPicture(ilbmWithCycles(), {}, error);
    ASSERT_TRUE(pic) << error;
    // Column 300 lies past 255, so the expected index has wrapped to 44.
    EXPECT_EQ(pic->pixels[5 * 320 + 300], 300 & 255);
    const auto pbm = readPicture(ilbmWithCycles(true), {}, error);
    ASSERT_TRUE(pbm) << error;
    EXPECT_EQ(pbm->pixels, pic->pixels);  // the chunky form gives the same picture
    // Channels keep the order of their chunks, and the inactive range leaves no gap, so index 2 is
    // the CCRT range.
    ASSERT_EQ(pic->cycles.size(), 3u);
    EXPECT_EQ(pic->cycles[0].first, 16);
    EXPECT_EQ(pic->cycles[0].last, 31);
    EXPECT_EQ(pic->cycles[0].delay, 1);  // 60 steps a second is faster than the 35 frames
    EXPECT_FALSE(pic->cycles[0].down);
    EXPECT_EQ(pic->cycles[1].delay, 2);  // 15 a second: every 35/15 = 2.33 frames
    EXPECT_TRUE(pic->cycles[1].down);
    EXPECT_EQ(pic->cycles[2].first, 64);
    EXPECT_EQ(pic->cycles[2].delay, 18);  // 0.5 s is 17.5 frames
    EXPECT_TRUE(pic->cycles[2].down);
}

// A PNG's text and colour profile chunks are compressed too, and libpng would inflate each (up to
// 8 MB, a thousand of them) and keep them all: nothing marquee uses. They are skipped unread.
TEST(PictureFiles, APngsCompressedTextIsNeverInflated) {
    const TestPicture source;
    const std::vector<std::uint8_t> plain = source.png();
    // 7.9 MB of text, deflated to 8 KB, in 60 zTXt and 60 compressed iTXt chunks after IHDR.
    const std::vector<std::uint8_t> text(7'900'000, 'A');
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(text.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(
        compress2(packed.data(), &packedSize, text.data(), static_cast<uLong>(text.size()), 9),
        Z_OK);
    packed.resize(packedSize);
    std::vector<std::uint8_t> bomb(plain.begin(), plain.begin() + 8 + 25);  // signature, IHDR
    const auto chunk = [&bomb](const char* type, const std::vector<std::uint8_t>& data) {
        const auto n = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            bomb.push_back(static_cast<std::uint8_t>(n >> shift));
        }
        const std::size_t from = bomb.size();
        bomb.insert(bomb.end(), type, type + 4);
        bomb.insert(bomb.end(), data.begin(), data.end());
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, bomb.data() + from, static_cast<uInt>(bomb.size() - from)));
        for (int shift = 24; shift >= 0; shift -= 8) {
            bomb.push_back(static_cast<std::uint8_t>(crc >> shift));
        }
    };
    for (int i = 0; i < 60; ++i) {
        std::vector<std::uint8_t> z = test::bytesOf("Comment" + std::to_string(i));
        z.insert(z.end(), {0, 0});  // the keyword's end, deflate
        z.insert(z.end(), packed.begin(), packed.end());
        chunk("zTXt", z);
        std::vector<std::uint8_t> it = test::bytesOf("Title" + std::to_string(i));
        it.insert(it.end(), {0, 1, 0, 0, 0});  // end, compressed, deflate, no language or name
        it.insert(it.end(), packed.begin(), packed.end());
        chunk("iTXt", it);
    }
    bomb.insert(bomb.end(), plain.begin() + 8 + 25, plain.end());

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::string error;
    const auto pic = readPicture(bomb, {}, error);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(pic) << error;
    expectSameColours(*pic, source);
    // Inflated and kept, the text would take 950 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
}

// A progressive JPEG of one grey 8x8 block in `scans` scans: the DC scan, then each AC
// coefficient alone, its bits from 13 down one scan at a time. Every scan is valid, and a
// decoder passes over the whole picture at each; real files have a dozen.
std::vector<std::uint8_t> manyScanJpeg(int coefficients) {
    std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    j.insert(j.end(), 64, 1);  // a quantisation table of ones
    j.insert(j.end(), {0xFF, 0xC2, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});  // 8x8, one component
    // One code each, '0': DC difference 0, and AC end of block.
    j.insert(j.end(), {0xFF, 0xC4, 0, 38, 0x00, 1});
    j.insert(j.end(), 15, 0);
    j.insert(j.end(), {0x00, 0x10, 1});
    j.insert(j.end(), 15, 0);
    j.push_back(0x00);
    const auto scan = [&j](int first, int last, int high, int low) {
        j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, static_cast<std::uint8_t>(first),
                           static_cast<std::uint8_t>(last),
                           static_cast<std::uint8_t>(high << 4 | low), 0x7F});
    };
    scan(0, 0, 0, 0);
    for (int k = 1; k <= coefficients; ++k) {
        scan(k, k, 0, 13);
        for (int bit = 13; bit > 0; --bit) {
            scan(k, k, bit, bit - 1);
        }
    }
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

// Each scan of a progressive JPEG is a pass over the whole picture: a small file of thousands
// of them would take minutes to decode. More than libjpeg-turbo's 500 is refused.
TEST(PictureFiles, AJpegOfMoreScansThanAnyCameraWritesIsRefused) {
    std::string error;
    const auto few = decodeJpeg(manyScanJpeg(2), error);  // 29 scans
    ASSERT_TRUE(few) << error;
    EXPECT_EQ(few->width, 8u);
    EXPECT_FALSE(decodeJpeg(manyScanJpeg(63), error)) << "883 scans";
    EXPECT_NE(error.find("damaged JPEG"), std::string::npos) << error;
    EXPECT_NE(error.find("500"), std::string::npos) << error;
}

TEST(PictureFiles, DamagedFilesAreRefusedNotOverrun) {
    const TestPicture source;
    std::vector<std::vector<std::uint8_t>> files = {source.png(), ilbmWithCycles()};
    test::TempDir dir;
    const auto png = dir.path() / "in.png";
    test::writeBytes(png, source.png());
    const auto pcx = dir.path() / "in.pcx";
    ASSERT_EQ(
        test::runCommand("(pngtopnm " + png.string() + " | ppmtopcx -8bit > " + pcx.string() + ")")
            .status,
        0);
    files.push_back(test::readBytes(pcx));
    for (const auto& f : files) {
        // Every file must be longer than 800 bytes, or the unsigned subtraction wraps. In the PCX
        // this cut removes the 769-byte palette block at the end and some image data; in the ILBM
        // it removes the last two and a half rows of 320 bytes.
        for (std::size_t cut : {f.size() / 2, f.size() - 800}) {
            std::string error;
            const std::vector<std::uint8_t> part(f.begin(),
                                                 f.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(readPicture(part, {}, error)) << "cut at " << cut;
            EXPECT_FALSE(error.empty());
        }
    }
}

// A BMP cut anywhere before its last row is done is an error, never a picture whose missing
// rows are colour 0; a pixel offset into the header is an error, never headers read as pixels.
TEST(PictureFiles, TruncatedOrMisplacedBmpDataIsRefused) {
    const TestPicture source;
    test::TempDir dir;
    const auto png = dir.path() / "in.png";
    test::writeBytes(png, source.png());
    for (const char* compress : {"RLE", "none"}) {
        SCOPED_TRACE(compress);
        const auto bmp = dir.path() / "in.bmp";
        ASSERT_EQ(test::runCommand(std::string("convert ") + png.string() +
                                   " -type palette -compress " + compress + " BMP3:" + bmp.string())
                      .status,
                  0);
        const auto whole = test::readBytes(bmp);
        // Byte 30 begins the header's compression field: 1 is 8-bit RLE, 0 is none. Checking it
        // proves that convert wrote the variant this pass is meant to test.
        ASSERT_EQ(whole[30], compress[0] == 'R' ? 1 : 0) << "compression";
        std::string error;
        ASSERT_TRUE(readPicture(whole, {}, error)) << error;
        // File header, info header and 256 palette entries of 4 bytes: 1078 bytes, so the first
        // cut leaves no pixel data and the second a single byte.
        const std::size_t headers = 14 + 40 + 1024;
        for (std::size_t cut : {headers, headers + 1, whole.size() / 2, whole.size() - 4}) {
            const std::vector<std::uint8_t> part(whole.begin(),
                                                 whole.begin() + static_cast<std::ptrdiff_t>(cut));
            // The string is shared by all the cases, so it is emptied to keep an earlier message
            // from satisfying the check below.
            error.clear();
            EXPECT_FALSE(readPicture(part, {}, error)) << "cut at " << cut;
            EXPECT_NE(error.find("truncated"), std::string::npos) << error;
        }
        // Start of the file, start of the info header, and the last byte of the 54 header bytes.
        for (std::uint8_t offset : {0, 14, 53}) {
            auto moved = whole;
            // The pixel offset is little-endian from byte 10. Its normal value 1078 is 0x0436, so
            // the two low bytes are replaced and the upper two are already zero.
            moved[10] = offset;
            moved[11] = 0;
            error.clear();
            EXPECT_FALSE(readPicture(moved, {}, error)) << "offset " << int(offset);
            EXPECT_NE(error.find("points into the header"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace marquee
