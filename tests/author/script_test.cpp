// The script file: UTF-8 to code page 437, and the lint that reads it as the show will.
#include <gtest/gtest.h>

#include "author/script_text.h"
#include "author_files.h"

namespace marquee {
namespace {

TEST(ScriptFile, Utf8BecomesCodePage437WithoutLineBreaks) {
    const auto t = convertScript(test::bytesOf("Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\r\nna\xC3\xAFve\n"), "s.txt");
    ASSERT_TRUE(t.diagnostics.empty());
    const std::string want = "Caf\x82 \xC9\xCD" "na\x8Bve[END]";
    EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), want);
    EXPECT_EQ(t.positions[7].line, 2u);  // 'n' of "naive"
    EXPECT_EQ(t.positions[7].column, 1u);
}

TEST(ScriptFile, EndMarkerIsAppendedOnlyWhenMissing) {
    EXPECT_EQ(convertScript(test::bytesOf("Hi [END] tail"), "s").bytes.size(), 13u);
    // "[[END]" draws "[" and the text "END]": no end marker yet.
    const auto t = convertScript(test::bytesOf("[[END]"), "s");
    EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), "[[END][END]");
    EXPECT_EQ(convertScript(test::bytesOf("x"), "s", false).bytes.size(), 1u);
}

TEST(ScriptFile, UnmappableCharactersAndOversizeTextAreErrorsWithTheirPlace) {
    const auto t = convertScript(test::bytesOf("ok\nab\xE2\x82\xAC\t\xFF"), "s.txt");
    ASSERT_EQ(t.diagnostics.size(), 3u);
    EXPECT_EQ(t.diagnostics[0].format(), "s.txt:2:3: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form");
    EXPECT_EQ(t.diagnostics[1].column, 4u);  // the tab
    EXPECT_EQ(t.diagnostics[2].message, "the text is not valid UTF-8 here");
    const auto big = convertScript(std::vector<std::uint8_t>(6996, 'a'), "big.txt");
    ASSERT_EQ(big.diagnostics.size(), 1u);
    EXPECT_NE(big.diagnostics[0].message.find("7001 bytes"), std::string::npos);
    EXPECT_TRUE(convertScript(std::vector<std::uint8_t>(6995, 'a'), "ok.txt").diagnostics.empty());
}

// Control characters are refused alike, NUL among them, and named by their code: printed raw
// they would be invisible or act on the terminal.
TEST(ScriptFile, ControlCharactersAreRefusedByTheirCode) {
    const struct {
        std::string text;
        const char* code;
    } cases[] = {
        {std::string("a\0b", 3), "U+0000"},
        {"a\x01" "b", "U+0001"},
        {"a\x1B[2Jb", "U+001B"},
        {"a\x7F" "b", "U+007F"},
        {"a\xC2\x85" "b", "U+0085"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto t = convertScript(test::bytesOf(c.text), "s.txt");
        ASSERT_EQ(t.diagnostics.size(), 1u);
        EXPECT_EQ(t.diagnostics[0].format(),
                  std::string("s.txt:1:2: error: ") + c.code + " is a control character; the script holds text only");
    }
}

std::vector<Diagnostic> lint(const std::string& text, ScriptContext context = {}) {
    const auto t = convertScript(test::bytesOf(text), "s.txt");
    return lintScript(t.bytes, t.positions, "s.txt", context);
}

TEST(ScriptLint, ValidCommandsPassClean) {
    ScriptContext withTune;
    withTune.tuneEvents = 3;
    EXPECT_TRUE(lint("[Cc 1,16,31,0,3][Cs 1,2][Cd 1,1][Cf 1,16][Cl 1,31][M 2][Pc 4,63,0,0][Pr 0,256]"
                     "[Tf 4][Td 1][Ts 3][Tc 15][Ti 2,250][Tw 3][Tl 10][Tr 310][Tt 5][Tb 160]"
                     "[Tm 1,2,3,4,5,6,7,277][Tv 0][Sb 1][Sw 9999][[ text [END] [Xnever read",
                     withTune)
                    .empty());
    std::string tg = "[Tg 2";
    for (int i = 0; i < 8; ++i) tg += "," + std::to_string(i);
    EXPECT_TRUE(lint(tg + "]").empty());
}

TEST(ScriptLint, EachKindOfMistakeIsReportedAtItsLineAndColumn) {
    const struct {
        const char* text;
        const char* expect;  // the first diagnostic, formatted
    } cases[] = {
        {"ab\n [Tq 1]", "s.txt:2:2: error: '[Tq' is not a command: after [T comes one of 'fdscigwlrtbmv'"},
        {"[Tf3]", "s.txt:1:4: error: [Tf] needs one separator (a blank) before its numbers"},
        {"[Tc 1,2]", "s.txt:1:6: error: [Tc] takes 1 number; the surplus up to its ']' is drawn as text"},
        {"[Pc 1,2]", "s.txt:1:8: error: [Pc] takes 4 numbers, it has 2"},
        {"[Tf 12345]", "s.txt:1:5: error: the number '12345' is longer than 4 characters"},
        {"[Tf 9]", "s.txt:1:1: error: [Tf]: font 9 is outside 0-7"},
        {"[Ts 4]", "s.txt:1:1: error: [Ts]: speed 4 is outside 0-3"},
        {"[Pc 300,1,2,3]", "s.txt:1:1: error: [Pc]: entry 300 is outside 0-255"},
        {"[Pr 200,100]", "s.txt:1:1: error: [Pr]: entries 200 and 100 on must be at least one and end by entry 255"},
        {"[Cc 16,1,2,0,1]", "s.txt:1:1: error: [Cc]: channel 16 is outside 0-15"},
        {"[Tg 9,1]", "s.txt:1:1: error: [Tg]: pattern 9 is outside 0-8"},
        {"[Tw 2]", "s.txt:1:1: error: [Tw]: 2 is none of 0 (down), 1 (up), 3 (turn), 4 (fixed)"},
        {"[Tl 400]", "s.txt:1:1: error: [Tl]: the band's columns 400 to 319 need left < right <= 320"},
        {"[Tw 0][Tb 190]", "s.txt:1:7: error: [Tb]: a moving band needs a bottom limit of at most 167, it is 190"},
        {"[Td 1][Tv 2]", "s.txt:1:7: error: [Tv]: offset 2 is outside 0-0"},
        {"[M 1]", "s.txt:1:1: error: [M] switches the tune on, but the show has no tune events"},
        {"[Sw x5]", "s.txt:1:5: warning: 'x5' does not start with a digit; its value is 0"},
        {"[Sw 5s]", "s.txt:1:6: warning: 's' after the digits of a number is ignored"},
        {"a [b] c", "s.txt:1:3: warning: '[b' is not a command; the '[' is dropped and the rest drawn (write '[[' for a '[')"},
        {"[ENd]", "s.txt:1:1: warning: '[ENd' is not the end marker [END]; it is drawn as text"},
    };
    for (const auto& c : cases) {
        const auto d = lint(c.text);
        ASSERT_FALSE(d.empty()) << c.text;
        EXPECT_EQ(d[0].format(), c.expect) << c.text;
    }
}

TEST(ScriptLint, ShowBytesWithoutMarkerOrCutOffCommandsEndSafely) {
    const std::string noEnd(7000, 'a');
    const std::vector<std::uint8_t> bytes(noEnd.begin(), noEnd.end());
    const auto d = lintScript(bytes, {}, "x.show", {});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].message, "the script has no end marker [END]");
    for (const char* cut : {"[", "[T", "[Tc", "[Tc 1", "[Tg 4,1,2", "[M"}) {
        const std::string s(cut);
        EXPECT_FALSE(lintScript(std::vector<std::uint8_t>(s.begin(), s.end()), {}, "x", {}).empty()) << cut;
    }
}

}  // namespace
}  // namespace marquee
