/*
 * Feeds byte strings to readTextScreen and checks the 80 by 25 grid of character and attribute
 * pairs that comes back, along with the cursor. bytesOf turns literals into input, ansi adds the
 * demand that reading succeeds, and sauce builds a trailing record. charAt, attrAt and rowText
 * then pick cells out of the result. The cases run from a plain 4000-byte dump through ANSI
 * streams to refused input and broken sequences, and no test depends on another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "author/text_screen.h"

namespace marquee {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A cell is two bytes, character first, 80 cells to a row. Row 3, column 5 is cell 245, so its
// character is byte 490 and its attribute byte 491.
std::uint8_t charAt(const TextScreen& s, int row, int col) { return s.cells[(row * 80 + col) * 2]; }
std::uint8_t attrAt(const TextScreen& s, int row, int col) {
    return s.cells[(row * 80 + col) * 2 + 1];
}

std::string rowText(const TextScreen& s, int row) {
    std::string out;
    for (int col = 0; col < 80; ++col) {
        out += static_cast<char>(charAt(s, row, col));
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
    // empty string.
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

TextScreen ansi(const std::string& text) {
    const auto r = readTextScreen(bytesOf(text));
    // ASSERT_TRUE returns without a value and so cannot stand in a function that returns one. A
    // failed read is recorded here and the caller carries on with r.screen.
    EXPECT_TRUE(r.ok) << r.error;
    return r.screen;
}

std::vector<std::uint8_t> sauce(std::uint8_t dataType, std::uint8_t fileType) {
    std::vector<std::uint8_t> record(128, ' ');
    std::memcpy(record.data(), "SAUCE00", 7);
    record[94] = dataType;
    record[95] = fileType;
    // The record is filled with spaces, so without this the byte would be 32, not zero.
    record[104] = 0;
    return record;
}

TEST(TextScreenReader, TakesFourThousandBytesAsTheScreenItself) {
    std::vector<std::uint8_t> raw(4000);
    for (std::size_t i = 0; i < raw.size(); i += 2) {
        raw[i] = ' ';
        raw[i + 1] = 0x1F;
    }
    raw[(3 * 80 + 5) * 2] = 'X';
    const auto r = readTextScreen(raw);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), r.screen.cells.begin()));
    EXPECT_EQ(r.screen.cursorRow, 4);  // below the last line with text
    EXPECT_EQ(r.screen.cursorColumn, 0);
}

TEST(TextScreenReader, AnsiColoursAndCursorMoves) {
    const auto s = ansi(
        "A\x1b[1;31mB\x1b[0;44;33mC\x1b[7mD\x1b[5;10HE\x1b[2AF\x1b[sG"
        "\x1b[20;1H\x1b[uH"
        "\x1b[0;5;37;41mI\x1b[mJ");
    EXPECT_EQ(attrAt(s, 0, 0), 0x07);
    EXPECT_EQ(attrAt(s, 0, 1), 0x0C);  // bright red
    // ANSI and the attribute byte number colours differently: 44 is blue, 1 in the high half, and
    // 33 is 6 in the low half. Reversing swaps the halves, 0x16 to 0x61.
    EXPECT_EQ(attrAt(s, 0, 2), 0x16);  // brown on blue
    EXPECT_EQ(attrAt(s, 0, 3), 0x61);  // reversed
    EXPECT_EQ(charAt(s, 4, 9), 'E');
    EXPECT_EQ(charAt(s, 2, 10), 'F');
    EXPECT_EQ(charAt(s, 2, 11), 'H');   // over G: back at the place saved before it
    EXPECT_EQ(attrAt(s, 2, 12), 0xC7);  // blinking grey on red
    EXPECT_EQ(attrAt(s, 2, 13), 0x07);
    EXPECT_EQ(rowText(s, 19), "");
    EXPECT_EQ(s.cursorRow, 2);
    EXPECT_EQ(s.cursorColumn, 14);
}

TEST(TextScreenReader, LinesWrapAndScrollAsOnTheDosScreen) {
    // A full 80-column line followed by CR LF makes one line, not two.
    const auto wrapped = ansi(std::string(80, 'a') + "\r\nb\nc");
    EXPECT_EQ(rowText(wrapped, 0), std::string(80, 'a'));
    EXPECT_EQ(rowText(wrapped, 1), "b");
    EXPECT_EQ(rowText(wrapped, 2), "c");  // LF alone starts a new line too

    std::string art;
    for (int row = 0; row < 25; ++row) {
        art += "line " + std::to_string(row) + "\r\n";
    }
    const auto full = ansi(art);
    EXPECT_EQ(rowText(full, 0), "line 0");  // the last line break does not scroll
    EXPECT_EQ(rowText(full, 24), "line 24");
    const auto longer = ansi(art + "line 25");
    EXPECT_EQ(rowText(longer, 0), "line 1");
    EXPECT_EQ(rowText(longer, 24), "line 25");
    const auto twoMore = ansi(art + "\r\nline 26");
    EXPECT_EQ(rowText(twoMore, 0), "line 2");
    EXPECT_EQ(rowText(twoMore, 23), "");
    EXPECT_EQ(rowText(twoMore, 24), "line 26");
}

TEST(TextScreenReader, ErasesAndIgnoresSauce) {
    // The z shows that 2J also homes the cursor; otherwise it would follow yy in row 1.
    const auto s = ansi("xxxxxxxx\x1b[1;4H\x1b[K\r\nyy\x1b[2Jz");
    EXPECT_EQ(rowText(s, 0), "z");
    EXPECT_EQ(rowText(s, 1), "");
    const auto k = ansi("abcdef\x1b[1;3H\x1b[K");
    EXPECT_EQ(rowText(k, 0), "ab");

    auto withSauce = bytesOf("\x1b[32mhi");
    // The 1Ah byte ends the text; without that stop the record's own letters would appear after
    // "hi".
    withSauce.push_back(0x1A);
    const auto record = sauce(1, 1);
    withSauce.insert(withSauce.end(), record.begin(), record.end());
    const auto r = readTextScreen(withSauce);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(rowText(r.screen, 0), "hi");
    EXPECT_EQ(rowText(r.screen, 1), "");
    EXPECT_EQ(attrAt(r.screen, 0, 0), 0x02);

    // Binary text of 80 columns under a SAUCE record is a screen dump.
    std::vector<std::uint8_t> bin(4000, 0x41);
    // The file type holds half the width: 40 means 80 columns here, and 80 gives the refused 160
    // columns in the next test.
    const auto binRecord = sauce(5, 40);
    bin.insert(bin.end(), binRecord.begin(), binRecord.end());
    const auto b = readTextScreen(bin);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(attrAt(b.screen, 24, 79), 0x41);
}

TEST(TextScreenReader, RefusesWhatIsNoTextScreen) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    auto bitmap = bytesOf("GIF89a");
    const auto record = sauce(2, 0);
    bitmap.insert(bitmap.end(), record.begin(), record.end());
    auto wideBin = std::vector<std::uint8_t>(320, 0x20);
    const auto wide = sauce(5, 80);
    wideBin.insert(wideBin.end(), wide.begin(), wide.end());
    const Case cases[] = {
        {{}, "empty"},
        {{0x89, 'P', 'N', 'G', 0, 0}, "byte 4 is 00h"},
        {bitmap, "a bitmap image"},
        {wideBin, "160 columns"},
        {std::vector<std::uint8_t>(kMaxTextScreenFileBytes + 1, 'a'), "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        const auto r = readTextScreen(c.bytes);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

TEST(TextScreenReader, HostileSequencesStayOnTheScreen) {
    const std::string cases[] = {
        "\x1b[",
        "\x1b[99999999;99999999Hx",
        "\x1b[0;0Hx\x1b[99999Ax\x1b[99999Dx\x1b[99999Bx\x1b[99999Cx",
        std::string(40, ';') + "\x1b[" + std::string(100, ';') + "m",
        "\x1b[?7h\x1b[6n\x1b[=1hq",
        std::string(3000, '\t') + std::string(2000, '\b') + std::string(500, '\n'),
        "\x1b[s\x1b[25;80H" + std::string(200, 'z') + "\x1b[u\x1b[1J\x1b[2K\x1b[1K",
        "a\x1b\x1b[1mb\x1a\x1b[31mnot read",
    };
    for (const auto& text : cases) {
        const auto r = readTextScreen(bytesOf(text));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_LT(r.screen.cursorRow, 25);
        EXPECT_LT(r.screen.cursorColumn, 80);
    }
    // The first ESC is dropped and the second still opens a sequence, so b follows a directly;
    // reading stops at 1Ah.
    const auto eof = ansi("a\x1b\x1b[1mb\x1a\x1b[31mnot read");
    EXPECT_EQ(rowText(eof, 0), "ab");
}

}  // namespace
}  // namespace marquee
