// The script file: UTF-8 to code page 437, and the lint that reads it as the show will.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "author/check.h"
#include "author/script_text.h"
#include "author_files.h"

namespace marquee {
namespace {

TEST(ScriptFile, Utf8BecomesCodePage437WithoutLineBreaks) {
    const auto t = convertScript(
        test::bytesOf("Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\r\nna\xC3\xAFve\n"), "s.txt");
    ASSERT_TRUE(t.diagnostics.empty());
    const std::string want =
        "Caf\x82 \xC9\xCD"
        "na\x8Bve[END]";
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
    EXPECT_EQ(t.diagnostics[0].format(),
              "s.txt:2:3: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form; write EUR "
              "instead");
    EXPECT_EQ(t.diagnostics[1].column, 4u);  // the tab
    EXPECT_EQ(t.diagnostics[2].message, "the text is not valid UTF-8 here");
    const auto big = convertScript(std::vector<std::uint8_t>(6996, 'a'), "big.txt");
    ASSERT_EQ(big.diagnostics.size(), 1u);
    EXPECT_NE(big.diagnostics[0].message.find("7001 bytes"), std::string::npos);
    EXPECT_TRUE(convertScript(std::vector<std::uint8_t>(6995, 'a'), "ok.txt").diagnostics.empty());
}

// The typographic characters an editor puts in by itself have plain stand-ins that the error
// suggests; none of them has a code page 437 form of its own.
TEST(ScriptFile, TypographicCharactersAreRefusedWithTheirPlainStandIn) {
    const struct {
        const char* text;
        const char* advice;  // null: no stand-in to suggest
    } cases[] = {
        {"\xE2\x80\x94", "; write - instead"},        // em dash
        {"\xE2\x80\x93", "; write - instead"},        // en dash
        {"\xE2\x80\x9C", "; write \" instead"},       // left double quotation mark
        {"\xE2\x80\x9D", "; write \" instead"},       // right double quotation mark
        {"\xE2\x80\x99", "; write ' instead"},        // right single quotation mark
        {"\xE2\x80\xA6", "; write ... instead"},      // ellipsis
        {"\xE2\x80\xAF", "; write a blank instead"},  // narrow no-break space
        {"\xE2\x98\x83", nullptr},                    // a snowman stands in for nothing
    };
    for (const auto& c : cases) {
        const auto t = convertScript(test::bytesOf(std::string("a") + c.text + "b"), "s.txt");
        ASSERT_EQ(t.diagnostics.size(), 1u) << c.text;
        const std::string& m = t.diagnostics[0].message;
        EXPECT_NE(m.find("has no code page 437 form"), std::string::npos) << m;
        if (c.advice) {
            EXPECT_EQ(m.substr(m.find(';')), c.advice) << m;
        } else {
            EXPECT_EQ(m.find(';'), std::string::npos) << m;
        }
    }
}

// Control characters are refused alike, NUL among them, and named by their code: printed raw
// they would be invisible or act on the terminal.
TEST(ScriptFile, ControlCharactersAreRefusedByTheirCode) {
    const struct {
        std::string text;
        const char* code;
    } cases[] = {
        {std::string("a\0b", 3), "U+0000"},
        {"a\x01"
         "b",
         "U+0001"},
        {"a\x1B[2Jb", "U+001B"},
        {"a\x7F"
         "b",
         "U+007F"},
        {"a\xC2\x85"
         "b",
         "U+0085"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto t = convertScript(test::bytesOf(c.text), "s.txt");
        ASSERT_EQ(t.diagnostics.size(), 1u);
        EXPECT_EQ(t.diagnostics[0].format(),
                  std::string("s.txt:1:2: error: ") + c.code +
                      " is a control character; the script holds text only");
    }
}

using Prepare = void (*)(ShowImage&);

std::unique_ptr<ShowImage> storedImage(Prepare prepare = nullptr) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    if (prepare) {
        prepare(*image);
    }
    return image;
}

// The lint over a show holding the text as its script file would put it there.
std::vector<Diagnostic> lint(const std::string& text, Prepare prepare = nullptr) {
    const auto t = convertScript(test::bytesOf(text), "s.txt");
    auto image = storedImage(prepare);
    std::memcpy(image->scriptText, t.bytes.data(), std::min(t.bytes.size(), kScriptBytes));
    return lintScript(*image, t.positions, "s.txt");
}

std::string formatted(const std::vector<Diagnostic>& list) {
    std::string out;
    for (const auto& d : list) {
        out += d.format() + "\n";
    }
    return out;
}

void withTune(ShowImage& image) { image.setTuneHeaderCount(3); }

TEST(ScriptLint, ValidCommandsPassClean) {
    EXPECT_EQ(formatted(lint(
                  "[Cc 1,16,31,0,3][Cs 1,2][Cd 1,1][Cf 1,16][Cl 1,31][M 2][Pc 4,63,0,0][Pr 0,256]"
                  "[Tf 4][Td 1][Ts 3][Tc 15][Ti 2,250][Tw 3][Tl 10][Tr 310][Tt 5][Tb 160]"
                  "[Tm 1,2,3,4,5,6,7,277][Tv 0][Sb 1][Sw 9999][[ text [END] [Xnever read",
                  withTune)),
              "");
    std::string tg = "[Tg 2";
    for (int i = 0; i < 8; ++i) {
        tg += "," + std::to_string(i);
    }
    EXPECT_EQ(formatted(lint(tg + "]")), "");
    // The fixture that uses every command is clean too.
    const auto file = test::readBytes(std::string(MARQUEE_SOURCE_DIR) +
                                      "/tests/author/fixtures/scripts/commands.txt");
    EXPECT_EQ(formatted(lint(std::string(file.begin(), file.end()), withTune)), "");
}

TEST(ScriptLint, EachKindOfMistakeIsReportedAtItsLineAndColumn) {
    const struct {
        const char* text;
        const char* expect;  // the first diagnostic, formatted
    } cases[] = {
        {"ab\n [Tq 1]",
         "s.txt:2:2: error: '[Tq' is not a command: after [T comes one of 'fdscigwlrtbmv'"},
        {"[Tf3]", "s.txt:1:4: error: [Tf] needs one separator (a blank) before its numbers"},
        {"[M1]", "s.txt:1:3: error: [M] needs one separator (a blank) before its numbers"},
        {"[Tc 1,2]",
         "s.txt:1:6: error: [Tc] takes 1 number; more follow, and '2' is taken as its closing ']'"},
        {"[Tc 1,]", "s.txt:1:6: error: [Tc] takes 1 number; a ',' follows its last"},
        {"[Pc 1,2]", "s.txt:1:8: error: [Pc] takes 4 numbers, it has 2"},
        {"[Tc ,]", "s.txt:1:5: error: a number is missing here"},
        {"[Tf 12345]", "s.txt:1:5: error: the number '12345' is longer than 4 characters"},
        {"[Tf 9]", "s.txt:1:1: error: [Tf]: font 9 is outside 0-7"},
        {"[Tf 264]", "s.txt:1:1: error: [Tf]: font 264 is outside 0-7"},
        {"[Ts 4]", "s.txt:1:1: error: [Ts]: speed 4 is outside 0-3"},
        {"[Pc 300,1,2,3]", "s.txt:1:1: error: [Pc]: entry 300 is outside 0-255"},
        {"[Pr 200,100]", "s.txt:1:1: error: [Pr]: entries 200 to 299 run past entry 255"},
        {"[Pr 5,0]", "s.txt:1:1: error: [Pr]: count 0 is outside 1-256"},
        {"[Cc 16,1,2,0,1]", "s.txt:1:1: error: [Cc]: channel 16 is outside 0-15"},
        {"[Tg 9,1]", "s.txt:1:1: error: [Tg]: pattern 9 is outside 0-8"},
        {"[Tg 2,1,2,3]", "s.txt:1:12: error: [Tg] takes 9 numbers, it has 4"},
        {"[Tw 2]", "s.txt:1:1: error: [Tw]: 2 is none of 0 (down), 1 (up), 3 (turn), 4 (fixed)"},
        {"[M 258]", "s.txt:1:1: error: [M]: 258 is none of 0 (off), 1 (on), 2 (restart)"},
        {"[Sb 2]", "s.txt:1:1: error: [Sb]: flag 2 is outside 0-1"},
        {"[Tt 200]", "s.txt:1:1: error: [Tt]: row 200 is outside 0-199"},
        {"[Tl 400]",
         "s.txt:1:1: error: [Tl]: bandRight: columns 400 to 319 need bandLeft < bandRight <= 320"},
        {"[Tw 0][Tb 190]",
         "s.txt:1:7: error: [Tb]: bandBottom: 190 lets a moving band leave the screen (at most "
         "167)"},
        {"[Td 1][Tv 2]",
         "s.txt:1:7: error: [Tv]: glyphTop: 2 puts the glyph's 32 rows past the 32 of the cell (at "
         "most 0)"},
        {"[M 1]", "s.txt:1:1: error: [M]: musicOn: the tune is switched on but has no events"},
        {"[Sw x5]", "s.txt:1:5: warning: 'x5' is not a plain number; the show reads it as 0"},
        {"[Sw 5s]", "s.txt:1:5: warning: '5s' is not a plain number; the show reads it as 5"},
        {"a [b] c",
         "s.txt:1:3: warning: '[b' is not a command; the '[' is dropped and the rest drawn (write "
         "'[[' for a '[')"},
        {"[ENd]",
         "s.txt:1:1: warning: '[ENd' is not the end marker [END]: '[EN' is dropped and 'd' drawn"},
        // What the show reads is the truth: the grave accent is the digit 9, and the rest of
        // a command's surplus is read as text, commands and all.
        {"[Sw `]", "s.txt:1:5: warning: '`' is not a plain number; the show reads it as 9"},
        {"[Sw 1`]", "s.txt:1:5: warning: '1`' is not a plain number; the show reads it as 19"},
        {"[Tc 5,x[Ts 9]AB",
         "s.txt:1:6: error: [Tc] takes 1 number; more follow, and 'x' is taken as its closing ']'"},
        // A font number the show drops leaves the font as it was for what follows.
        {"[Td 1][Tf 8][Tv 1]", "s.txt:1:7: error: [Tf]: font 8 is outside 0-7"},
    };
    for (const auto& c : cases) {
        const auto d = lint(c.text);
        ASSERT_FALSE(d.empty()) << c.text;
        EXPECT_EQ(d[0].format(), c.expect) << c.text;
    }
    // The rest of that surplus is read on: the [Ts] it holds is a command, and is checked.
    EXPECT_NE(
        formatted(lint("[Tc 5,x[Ts 9]AB")).find("s.txt:1:8: error: [Ts]: speed 9 is outside 0-3"),
        std::string::npos);
    const auto dropped = lint("[Td 1][Tf 8][Tv 1]");
    ASSERT_EQ(dropped.size(), 2u) << formatted(
        dropped);  // font 3 doubled: 32 rows, no room for [Tv 1]
    EXPECT_NE(dropped[1].message.find("32 rows"), std::string::npos) << dropped[1].message;
}

// A rule that ties stored fields together holds for the same fields as the script sets them.
TEST(ScriptLint, CommandsAreHeldToTheRulesOfTheFieldsTheySet) {
    struct Case {
        const char* name;
        Prepare stored;      // the stored form, which checkFields flags
        const char* field;   // ... at this field
        Prepare before;      // the image the script runs over
        const char* script;  // the same through commands, which the lint flags
        const char* expect;
    };
    const Case cases[] = {
        {"a palette component above 63", [](ShowImage& s) { s.picturePalette[5] = 64; },
         "picturePalette", nullptr, "[Pc 1,0,64,0]", "[Pc]: colour component 64 is outside 0-63"},
        {"a cycling channel of one entry",
         [](ShowImage& s) {
             s.cycleMode[3] = 0;
             s.cycleFirst[3] = s.cycleLast[3] = 9;
         },
         "cycleFirst", nullptr, "[Cf 3,10][Cl 3,10][Cd 3,0]",
         "[Cd]: cycleFirst: channel 3 cycles, but its first entry 10 is also its last"},
        {"... set up the other way round", nullptr, nullptr, nullptr, "[Cf 3,10][Cd 3,0][Cl 3,10]",
         "[Cl]: cycleFirst: channel 3 cycles, but its first entry 10 is also its last"},
        {"... through one command", nullptr, nullptr, nullptr, "[Cc 3,10,10,0,1]",
         "[Cc]: cycleFirst: channel 3 cycles, but its first entry 10 is also its last"},
        {"a band on row 0 moving up",
         [](ShowImage& s) {
             s.bandY.set(0);
             s.bounceMode = 1;
         },
         "bandY", [](ShowImage& s) { s.bandY.set(0); }, "[Tw 1]",
         "[Tw]: bandY: a moving band starts on a row from 1 to 166"},
        {"... turned to move", nullptr, nullptr, [](ShowImage& s) { s.bandY.set(0); }, "[Tw 3]",
         "[Tw]: bandY: a moving band starts on a row from 1 to 166"},
        {"music with no tune", [](ShowImage& s) { s.musicOn = 1; }, "musicOn", nullptr, "[M 2]",
         "[M]: musicOn: the tune is switched on but has no events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            const auto problems = checkFields(*storedImage(c.stored));
            ASSERT_EQ(problems.size(), 1u) << problems[0].message();
            EXPECT_EQ(problems[0].field, c.field);
        }
        const auto d = lint(c.script, c.before);
        ASSERT_EQ(d.size(), 1u) << formatted(d);
        EXPECT_EQ(d[0].message, c.expect);
    }
    // Cycling channels left valid, and a fixed band on row 0, pass.
    EXPECT_EQ(formatted(lint("[Cf 3,10][Cl 3,11][Cd 3,0][Cd 3,2][Cl 3,10]")), "");
    EXPECT_EQ(formatted(lint("[Tw 4]", [](ShowImage& s) { s.bandY.set(0); })), "");
}

TEST(ScriptLint, ShowBytesWithoutMarkerOrCutOffCommandsEndSafely) {
    auto image = storedImage();
    std::memset(image->scriptText, 'a', kScriptBytes);
    const auto d = lintScript(*image, {}, "x.show");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].format(), "x.show:1:7001: error: the script has no end marker [END]");
    for (const char* cut : {"[", "[T", "[Tc", "[Tc 1", "[Tg 4,1,2", "[M", "[E", "[EN"}) {
        const std::string s(cut);
        std::memset(image->scriptText, 'a', kScriptBytes);
        std::memcpy(image->scriptText + kScriptBytes - s.size(), s.data(), s.size());
        EXPECT_FALSE(lintScript(*image, {}, "x").empty()) << cut;
    }
}

// The end marker as the show finds it, which decides whether a script file gets one appended.
TEST(ScriptFile, TheEndMarkerIsWhereTheShowFindsIt) {
    const struct {
        const char* text;
        long at;  // -1: the show meets none
    } cases[] = {
        {"Hi [END]", 3},       {"[[END]", -1},  // a drawn "[" and the text "END]"
        {"[E[END]", -1},        // "[E" then "[": the "[" is drawn and starts nothing
        {"[Tc [END][END]", 9},  // the first one is read as Tc's number
        {"[Tc 1][END]", 6},    {"", -1},
    };
    for (const auto& c : cases) {
        const auto at = findEndMarker(test::bytesOf(c.text));
        EXPECT_EQ(at ? static_cast<long>(*at) : -1, c.at) << c.text;
    }
}

}  // namespace
}  // namespace marquee
