// The bytes a packed program carries its show in, read back from the program's end.
#include <gtest/gtest.h>

#include <cstring>

#include "files/pack_trailer.h"

namespace marquee {
namespace {

std::vector<std::uint8_t> program(std::size_t codeBytes, const std::vector<std::uint8_t>& tail) {
    std::vector<std::uint8_t> bytes(codeBytes, 0x90);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The reader is handed the file's last bytes, as the players read them.
PackedShow readBack(const std::vector<std::uint8_t>& file) {
    const std::size_t n = std::min(file.size(), packedTailBytes());
    return readPackedTail({file.data() + file.size() - n, n}, file.size());
}

TEST(PackTrailer, CarriesTheShowAndTheScreenAndSaysWhereTheProgramEnds) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    image->bytes()[1000] = 0xAB;
    PackedScreen screen;
    screen.cells[0] = 'C';
    screen.cursorRow = 3;
    screen.cursorColumn = 7;
    for (const bool withScreen : {false, true}) {
        const auto file = program(5000, packTrailer(*image, withScreen ? &screen : nullptr));
        const PackedShow p = readBack(file);
        ASSERT_TRUE(p.image) << p.error;
        EXPECT_EQ(std::memcmp(p.image->bytes(), image->bytes(), kShowImageBytes), 0);
        EXPECT_EQ(p.programBytes, 5000u);
        ASSERT_EQ(p.screen.has_value(), withScreen);
        if (withScreen) {
            EXPECT_EQ(p.screen->cells, screen.cells);
            EXPECT_EQ(p.screen->cursorRow, 3);
            EXPECT_EQ(p.screen->cursorColumn, 7);
        }
    }
    // A program that carries nothing.
    const auto plain = program(200000, {});
    const PackedShow none = readBack(plain);
    EXPECT_FALSE(none.image);
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.programBytes, plain.size());
}

TEST(PackTrailer, ADamagedRecordIsNamedAndNeverPlayed) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    PackedScreen screen;
    const auto good = program(100, packTrailer(*image, &screen));
    const std::size_t showStart = good.size() - 24 - kShowImageBytes;
    struct Case {
        const char* name;
        std::size_t at;
        const char* says;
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

TEST(PackTrailer, TheMarkIsSetInACopyHoldingItOnceAndOnlyThen) {
    const std::string mark = std::string("MARQUEE-PACKED-MARK") + '\0';
    const auto copy = [&](int marks) {
        std::vector<std::uint8_t> bytes(3000, 0x55);
        for (int i = 0; i < marks; ++i) {
            std::copy(mark.begin(), mark.end(), bytes.begin() + 100 + 1000 * i);
        }
        return bytes;
    };
    auto once = copy(1);
    ASSERT_TRUE(setPackedMark(once));
    EXPECT_EQ(once[100 + 19], 1);
    // Set already (a packed program packing again): still one mark, still set.
    EXPECT_TRUE(setPackedMark(once));
    EXPECT_EQ(once[100 + 19], 1);
    auto none = copy(0);
    EXPECT_FALSE(setPackedMark(none));
    auto twice = copy(2);
    EXPECT_FALSE(setPackedMark(twice));
    EXPECT_EQ(twice[100 + 19], 0);
    // This program's own mark is as built.
    EXPECT_FALSE(packedMarkSet());
}

}  // namespace
}  // namespace marquee
