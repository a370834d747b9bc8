// The show a packed program carries: found when intact, refused when the program was cut short,
// added to or changed, and never mistaken for none.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "files/checksums.h"
#include "files/pack_trailer.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixed seed gives the same bytes on every run, so a chance likeness to a signature cannot
// come and go between runs.
Bytes code(std::size_t n) {
    std::mt19937 rng(9);
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(rng());
    }
    return out;
}

ShowImage show() {
    ShowImage image;
    copyBuiltinShow(image);
    return image;
}

// Lays the file out as the packed program: the code first and unchanged, the trailer straight
// after it. The trailer's start is therefore program.size(), which the tests compare with
// codeBytes.
Bytes packed(const Bytes& program, const ShowImage& image) {
    Bytes out = program;
    const Bytes trailer = packTrailer(image);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// Hands over the whole file as its own tail; readBack below passes a shorter one.
PackedShow find(const Bytes& file) { return findPackedShow(file, file.size()); }

TEST(PackTrailer, AnIntactShowIsFoundAndAProgramWithoutOneCarriesNone) {
    const Bytes program = code(300000);
    const ShowImage image = show();
    const PackedShow found = find(packed(program, image));
    ASSERT_TRUE(found.image) << found.error;
    EXPECT_EQ(0, std::memcmp(found.image->bytes(), image.bytes(), kShowImageBytes));
    EXPECT_EQ(found.codeBytes, program.size());

    // An empty error with no image means "carries nothing", which must stay distinct from damage.
    // The code then spans the whole file, down to a file of no bytes or one shorter than a
    // trailer.
    for (const Bytes& plain : {program, Bytes{}, Bytes(10, 'M')}) {
        const PackedShow none = find(plain);
        EXPECT_FALSE(none.image);
        EXPECT_EQ(none.error, "");
        EXPECT_EQ(none.codeBytes, plain.size());
    }
    // The signature far from the end, as in the code that looks for it, is not a trailer.
    Bytes far = program;
    // The length 16 leaves out the literal's closing zero. Offset 1000 of 300000 is far ahead of
    // where a trailer would end.
    std::memcpy(far.data() + 1000, "MARQUEE-SHOW-v1\n", 16);
    EXPECT_EQ(find(far).error, "");

    // A show whose own bytes hold the signature is still found where it belongs.
    ShowImage tricky = show();
    // Puts the signature in bytes 63984 to 63999 of the pixels, so the text occurs twice in the
    // file and the reader must settle on the one after the show.
    std::memcpy(tricky.picturePixels + 64000 - 16, "MARQUEE-SHOW-v1\n", 16);
    EXPECT_TRUE(find(packed(program, tricky)).image);
}

TEST(PackTrailer, ADamagedProgramIsRefusedWithTheReason) {
    const Bytes program = code(300000);
    const Bytes good = packed(program, show());
    // The offsets below follow the trailer's layout: the show's kShowImageBytes, the 16-byte
    // signature, then the recorded size and, at the very end, the checksum.
    const std::size_t trailerAt = program.size();
    auto cut = [&](std::size_t n) {
        return Bytes(good.begin(), good.end() - static_cast<std::ptrdiff_t>(n));
    };
    auto grow = [&](std::size_t n) {
        Bytes b = good;
        b.insert(b.end(), n, 0);
        return b;
    };
    auto flip = [&](std::size_t at) {
        Bytes b = good;
        b[at] ^= 0x10;
        return b;
    };
    // Damage must be told apart from absence even when the signature is incomplete. After the show
    // come 24 bytes, so a cut of 16 leaves 8 of the signature's 16, and the reader still has to
    // say how much is gone.
    const struct {
        const char* name;
        Bytes file;
        // The space after "1 byte " in the first row keeps "1 bytes" from passing.
        const char* says;
    } cases[] = {
        {"cut by 1", cut(1), "cut short by 1 byte "},
        {"cut by 8", cut(8), "cut short by 8 bytes"},
        {"cut by 16, half the signature gone", cut(16), "cut short by 16 bytes"},
        {"one byte more", grow(1), "1 byte follow it"},
        {"a block more", grow(4096), "4096 bytes follow it"},
        {"a byte of the show", flip(trailerAt + 5000), "checksum does not match"},
        {"a byte of the signature", flip(trailerAt + kShowImageBytes + 3), "signature is wrong"},
        {"the size", flip(trailerAt + kShowImageBytes + 17), "size it records is wrong"},
        {"the checksum", flip(good.size() - 1), "checksum does not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PackedShow r = find(c.file);
        EXPECT_FALSE(r.image);
        // rfind with position 0 can match at the start alone, so this asks whether the error
        // begins with the text.
        EXPECT_EQ(r.error.rfind("the show packed into this program is damaged: ", 0), 0u)
            << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        // Bytes missing or added at the end do not move the start of the trailer, so codeBytes
        // must still be 300000. For the flipped bytes no such promise is checked.
        if (std::string_view(c.name).rfind("cut", 0) == 0 ||
            std::string_view(c.name).find("more") != std::string_view::npos) {
            // Where the program's own code ends, so that pack can pack it again.
            EXPECT_EQ(r.codeBytes, program.size());
        }
    }
}

// The DOS screen packed with a show, and the Windows player's mark.
std::vector<std::uint8_t> program(std::size_t codeBytes, const std::vector<std::uint8_t>& tail) {
    // The filler has one value throughout, so no part of it can pass for a signature.
    std::vector<std::uint8_t> bytes(codeBytes, 0x90);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The reader is handed the file's last bytes, as the players read them.
PackedShow readBack(const std::vector<std::uint8_t>& file) {
    // The smaller of the two keeps the start of the tail from falling before the start of a short
    // file. The full size goes along separately, because the place where the code ends cannot be
    // told from the tail's length.
    const std::size_t n = std::min(file.size(), kPackTrailerBytes + kPackSearchBytes);
    return findPackedShow({file.data() + file.size() - n, n}, file.size());
}

TEST(PackTrailerScreen, CarriesTheShowAndTheScreenAndSaysWhereTheProgramEnds) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    image->bytes()[1000] = 0xAB;
    PackedScreen screen;
    screen.cells[0] = 'C';
    screen.cursorRow = 3;
    screen.cursorColumn = 7;
    // The screen is optional: without one the field must be empty, not a blank screen. In both
    // cases the code ends at 5000, so a screen record must be counted as part of what was added.
    for (const bool withScreen : {false, true}) {
        const auto file = program(5000, packTrailer(*image, withScreen ? &screen : nullptr));
        const PackedShow p = readBack(file);
        ASSERT_TRUE(p.image) << p.error;
        EXPECT_EQ(std::memcmp(p.image->bytes(), image->bytes(), kShowImageBytes), 0);
        EXPECT_EQ(p.codeBytes, 5000u);
        ASSERT_EQ(p.screen.has_value(), withScreen);
        if (withScreen) {
            EXPECT_EQ(p.screen->cells, screen.cells);
            EXPECT_EQ(p.screen->cursorRow, 3);
            EXPECT_EQ(p.screen->cursorColumn, 7);
        }
    }
    // A program that carries nothing.
    const auto plain = program(200000, {});
    // At 200000 bytes without a trailer, codeBytes must be the size of the file and not that of
    // the tail handed over.
    const PackedShow none = readBack(plain);
    EXPECT_FALSE(none.image);
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.codeBytes, plain.size());
}

TEST(PackTrailerScreen, ADamagedRecordIsNamedAndNeverPlayed) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    PackedScreen screen;
    const auto good = program(100, packTrailer(*image, &screen));
    const std::size_t showStart = good.size() - 24 - kShowImageBytes;
    struct Case {
        const char* name;
        std::size_t at;
        std::string says;
    };
    for (const Case& c : {Case{"image byte", showStart + 5, "show packed"},
                          Case{"show checksum", good.size() - 1, "show packed"},
                          Case{"show size", good.size() - 6, "show packed"},
                          Case{"screen byte", showStart - 24 - 10, "DOS screen"}}) {
        auto file = good;
        file[c.at] ^= 0x01;
        const PackedShow p = readBack(file);
        EXPECT_FALSE(p.image) << c.name;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.name << ": " << p.error;
    }
    // Cut short on its way: only the start of the show is there.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + showStart + 100);
    EXPECT_FALSE(readBack(cut).image);
}

TEST(PackTrailerTitle, CarriesTheWindowTitleWithOrWithoutAScreenAndRefusesADamagedOne) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    PackedScreen screen;
    screen.cursorRow = 4;
    // A name too long is cut where a character starts (each "é" is two bytes); control bytes
    // in a name become spaces, a title being one line.
    std::string longName;
    for (int i = 0; i < 150; ++i) {
        longName += "\xC3\xA9";
    }
    const struct {
        const char* name;
        std::string title;
        std::string read;
    } cases[] = {
        {"plain", "Sunset Beach", "Sunset Beach"},
        {"control bytes", "two\nlines\x1B", "two lines "},
        {"too long", longName, longName.substr(0, kPackedTitleMaxBytes)},
    };
    for (const auto& c : cases) {
        for (const bool withScreen : {false, true}) {
            const auto file =
                program(5000, packTrailer(*image, withScreen ? &screen : nullptr, c.title));
            const PackedShow p = readBack(file);
            ASSERT_TRUE(p.image) << c.name << ": " << p.error;
            EXPECT_EQ(p.title, c.read) << c.name;
            EXPECT_EQ(p.codeBytes, 5000u) << c.name;
            EXPECT_EQ(p.screen.has_value(), withScreen) << c.name;
        }
    }
    // A byte of the title changed: refused like the screen, never shown.
    auto file = program(100, packTrailer(*image, &screen, "Sunset Beach"));
    file[100 + 3] ^= 0x01;
    const PackedShow bad = readBack(file);
    EXPECT_FALSE(bad.image);
    EXPECT_NE(bad.error.find("title packed into this program is damaged"), std::string::npos)
        << bad.error;
}

TEST(PackTrailerScreen, TheMarkIsSetInACopyHoldingItOnceAndOnlyThen) {
    const std::string mark = std::string("MARQUEE-PACKED-SIZE") + std::string(5, '\0');
    const auto copy = [&](int marks) {
        std::vector<std::uint8_t> bytes(3000, 0x55);
        for (int i = 0; i < marks; ++i) {
            std::copy(mark.begin(), mark.end(), bytes.begin() + 100 + 1000 * i);
        }
        return bytes;
    };
    auto once = copy(1);
    EXPECT_EQ(packedMarkIn(once), 0u);
    ASSERT_TRUE(setPackedMark(once, 0x01020304));
    EXPECT_EQ(once[100 + 19], 1);
    EXPECT_EQ(packedMarkIn(once), 0x01020304u);
    // Set already (a packed program packing again): still one mark, still set.
    EXPECT_TRUE(setPackedMark(once, 77));
    EXPECT_EQ(packedMarkIn(once), 77u);
    auto none = copy(0);
    EXPECT_FALSE(setPackedMark(none, 77));
    auto twice = copy(2);
    EXPECT_FALSE(setPackedMark(twice, 77));
    EXPECT_EQ(twice[100 + 19], 0);
    // This program's own mark is as built.
    EXPECT_FALSE(packedMarkSet());
    EXPECT_EQ(packedFileBytes(), 0u);
}

// A program as pack writes it: code holding the mark, the show, and the seal over all of it.
Bytes sealedProgram(const ShowImage& image) {
    Bytes program = code(200000);
    const std::string mark = std::string("MARQUEE-PACKED-SIZE") + std::string(5, '\0');
    std::copy(mark.begin(), mark.end(), program.begin() + 5000);
    const Bytes trailer = packTrailer(image, nullptr, "Harbour");
    EXPECT_TRUE(setPackedMark(program, static_cast<std::uint32_t>(program.size() + trailer.size() +
                                                                  kPackSealBytes)));
    program.insert(program.end(), trailer.begin(), trailer.end());
    const auto seal = packSeal(program);
    program.insert(program.end(), seal.begin(), seal.end());
    return program;
}

TEST(PackSeal, TheChecksumIsZipsCrc32) {
    const Bytes bytes = code(100003);
    for (std::size_t n : {0, 1, 3, 4, 5, 1000, 100003}) {
        const std::span<const std::uint8_t> part(bytes.data(), n);
        EXPECT_EQ(packCrc32(part), crc32Of(part)) << n;
    }
    EXPECT_EQ(packCrc32(std::span<const std::uint8_t>(
                  reinterpret_cast<const std::uint8_t*>("123456789"), 9)),
              0xCBF43926u);
}

TEST(PackSeal, AWholeCopyPlaysAndAnyOtherSaysWhetherItIsCutShortOrDamaged) {
    const ShowImage image = show();
    const Bytes whole = sealedProgram(image);
    const PackedShow good = findPackedShowInFile(whole);
    ASSERT_TRUE(good.image) << good.error;
    EXPECT_EQ(0, std::memcmp(good.image->bytes(), image.bytes(), kShowImageBytes));
    EXPECT_EQ(good.title, "Harbour");
    EXPECT_EQ(good.codeBytes, 200000u);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string says;
    };
    const auto flip = [](std::size_t at) {
        return [at](Bytes& b) { b[at < b.size() ? at : b.size() - (at - b.size())] ^= 0x10; };
    };
    const std::vector<Case> cases = {
        {"a bit of the code", flip(123457), "bytes of it changed after it was packed"},
        {"a bit of the first byte", flip(0), "bytes of it changed after it was packed"},
        {"a bit of the mark's size", flip(5000 + 21), "bytes of it changed after it was packed"},
        {"a bit of the show", flip(whole.size() - 1000), "bytes of it changed after it was packed"},
        {"a bit of the seal's checksum", flip(whole.size() - 2),
         "bytes of it changed after it was packed"},
        {"a bit of the seal's signature", flip(whole.size() - 20),
         "bytes of it changed after it was packed"},
        {"one byte cut", [](Bytes& b) { b.pop_back(); }, "incomplete: it is 1 byte shorter"},
        {"the seal cut", [](Bytes& b) { b.resize(b.size() - kPackSealBytes); },
         "incomplete: it is 24 bytes shorter"},
        {"the show cut", [](Bytes& b) { b.resize(b.size() - 60000); },
         "incomplete: it is 60000 bytes shorter"},
        {"all but the code", [](Bytes& b) { b.resize(100000); },
         "incomplete: it is " + std::to_string(whole.size() - 100000) + " bytes shorter"},
        {"one byte added", [](Bytes& b) { b.push_back('\n'); },
         "damaged: it is 1 byte longer than when it was packed"},
        {"a megabyte added", [](Bytes& b) { b.resize(b.size() + (1 << 20)); },
         "damaged: it is 1048576 bytes longer"},
        {"added to and changed", [](Bytes& b) { b[10] ^= 1; b.resize(b.size() + 10); },
         "damaged: it is 10 bytes longer"},
    };
    for (const Case& c : cases) {
        Bytes copy = whole;
        c.change(copy);
        const PackedShow r = findPackedShowInFile(copy);
        EXPECT_FALSE(r.image) << c.what;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
        EXPECT_EQ(r.error.rfind("this program is ", 0), 0u) << c.what << ": " << r.error;
    }
    // A mark altered to record no sensible size.
    Bytes zero = whole;
    std::fill_n(zero.begin() + 5000 + 20, 4, 0xFF);
    EXPECT_NE(findPackedShowInFile(zero).error.find("damaged"), std::string::npos);
    // Judged by its size alone when too large to read.
    const PackedShow huge = findSealedShow({}, kPackMostReadBytes + 1ull,
                                           static_cast<std::uint32_t>(whole.size()));
    EXPECT_NE(huge.error.find("damaged: it is"), std::string::npos) << huge.error;
}

}  // namespace
}  // namespace marquee
