/*
 * Tests the script reader, which turns the text in the image into the characters the band draws
 * and carries out bracketed commands on the way. nextDisplayChar returns when it reaches a
 * character to draw, so one call may run several commands. textPos stays on the last byte read,
 * which is why 0xFFFF puts the next read at 0. Number reading and command lookup are tested alone
 * first; the command tests then put an 'A' behind the command and expect it as the next character.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "scroll_fixture.h"

namespace marquee {
namespace {

using test::ScrollShow;

TEST(ReadNumber, FoldsCharactersAsDigitsAndStopsAtItsTerminator) {
    struct Case {
        const char* text;
        std::uint16_t value;
        char nextRead;  // what the handler's final read (or the next number) gets
    };
    // A comma that ends a number is taken with it, while a ']' is left for the next read. A letter
    // after digits ends the value but not the reading: "1A]" is 1 and stops at ']'. A comma in
    // first place is no terminator, so ",5]" is 0. The backquote counts as 9: "1`" is 1 * 10 + 9 =
    // 19. 999999 - 15 * 65536 = 16959.
    constexpr Case cases[] = {
        {"12]", 12, ']'},        {"12,x", 12, 'x'},    {"9999]", 9999, ']'},
        {"1A]", 1, ']'},         {"5a]", 5, ']'},      {"A1]", 0, ']'},
        {"a1]", 0, ']'},         {"`]", 9, ']'},       {"1`]", 19, ']'},
        {" 7]", 0, ']'},         {"@]", 0, ']'},       {":]", 0, ']'},
        {",5]", 0, ']'},         {"00100]", 100, ']'}, {"12345,z", 12345, 'z'},
        {"999999]", 16959, ']'},  // 16 bits wrap
        {"]A", 0, ']'},           // a missing number reads nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScrollShow s(c.text);
        EXPECT_EQ(readNumber(*s.image), c.value);
        EXPECT_EQ(nextScriptChar(*s.image), c.nextRead);
    }
}

// Seven digits go in and the buffer keeps the first five. fontHeights[0] is compared before and
// after to catch digits written past the buffer.
TEST(ReadNumber, KeepsLongNumbersInsideTheBuffer) {
    ScrollShow s("1234567]");
    const auto heightsBefore = s.image->fontHeights[0].get();
    readNumber(*s.image);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.image->numberBuffer), 5), "12345");
    EXPECT_EQ(s.image->fontHeights[0].get(), heightsBefore);
}

TEST(CommandTable, LettersAreExactAndZeroIsNoLetter) {
    struct Case {
        char letter, sub;
        const char* name;  // nullptr: no command
    };
    // Zero bytes fill the script area after the text, so a 0 must not match an entry. For 'M' the
    // second byte is ignored.
    constexpr Case cases[] = {
        {'T', 'v', "[Tv]"},  {'C', 'c', "[Cc]"},  {'S', 'w', "[Sw]"},
        {'M', ' ', "[M]"},   {'M', 0, "[M]"},  // [M] has no sub-letter: the byte after it is its
                                               // separator
        {'t', 'f', nullptr}, {'T', 'F', nullptr}, {'T', 0, nullptr},
        {0, 0, nullptr},     {'E', 'N', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + c.sub);
        const ScriptCommand* found = findScriptCommand(static_cast<std::uint8_t>(c.letter),
                                                       static_cast<std::uint8_t>(c.sub));
        ASSERT_EQ(found != nullptr, c.name != nullptr);
        if (found) {
            EXPECT_EQ(found->name, c.name);
        }
    }
    EXPECT_TRUE(isCommandLetter('P'));
    EXPECT_FALSE(isCommandLetter(0));
    EXPECT_FALSE(isCommandLetter('E'));
}

TEST(ScriptReader, MalformedTextIsDrawn) {
    struct Case {
        const char* script;
        const char* drawn;
    };
    // In "[Tc 5,6]AB" the comma goes with the 5, then the read meant for the closing bracket takes
    // the 6, and "]AB" is left as text. In "[EN[Tc 5]" the second '[' is the mismatching byte, so
    // it is drawn.
    constexpr Case cases[] = {
        {"[xAB", "xAB"},   // an unknown letter: the "[" is dropped
        {"[[AB", "[AB"},   // "[[" draws one "["
        {"[EXAB", "XAB"},  // broken end markers draw the mismatching byte
        {"[ENXAB", "XAB"},
        {"[ENDXAB", "XAB"},
        {"[EN[Tc 5]", "[Tc 5]"},  // ... even a "[", which starts no command
        {"[Tz1]A", "1]A"},        // unknown sub-letter: reading goes on after it
        {"[Pq5]A", "5]A"},
        {"[Tc 5,6]AB", "]AB"},  // a surplus number: its first character closes the command
        {"[Tc x]A", "A"},       // a number that begins with a letter is 0
        {"[M 0]A", "A"},
        {"[Tc 1][Tc 2]A", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScrollShow s(c.script);
        EXPECT_EQ(s.chars(std::string(c.drawn).size()), c.drawn);
    }
}

TEST(ScriptReader, EndMarkerGivesASpaceAndStartsAgain) {
    ScrollShow s("AB[END]");
    EXPECT_EQ(s.chars(6), "AB AB ");
    EXPECT_EQ(s.image->textPos.get(), 0xFFFF);
}

TEST(ScriptReader, TheAreaEndActsAsAnEndMarker) {
    ScrollShow s(std::string(kScriptBytes, 'A'));
    EXPECT_EQ(s.chars(kScriptBytes + 2), std::string(kScriptBytes, 'A') + " A");

    // Nothing but commands: one call runs them all and stops at the area's end.
    std::string commands;
    while (commands.size() + 6 <= kScriptBytes) {
        commands += "[Tc 5]";
    }
    // Fewer than six bytes are left, so the piece has no closing ']'. Its 9 would show in the
    // colour map if it ran.
    commands += std::string("[Tc 9").substr(0, kScriptBytes - commands.size());  // cut off
    s.setScript(commands);
    EXPECT_EQ(s.chars(1), " ");
    EXPECT_EQ(s.image->colourMap[0], 5);

    // A command cut off by the area's end is dropped.
    s.setScript(std::string(kScriptBytes - 6, 'A') + "[Tc 12");
    EXPECT_EQ(s.chars(kScriptBytes - 5), std::string(kScriptBytes - 6, 'A') + " ");
    // setScript leaves the colour map alone, so the 5 from the step before must still stand; a
    // command that ran would have put 12 there.
    EXPECT_EQ(s.image->colourMap[0], 5);

    // A textPos the image stores past the area reads as the end.
    s.setScript("AB");
    s.image->textPos.set(9000);
    EXPECT_EQ(s.chars(3), " AB");
}

// A script ending in 'A', a change to the image made before it runs, and the checks made after.
// prepare may be null.
struct CommandCase {
    const char* script;
    std::function<void(ShowImage&)> prepare;
    std::function<void(const ShowImage&, const test::RecordingPlatform&)> check;
};

void runCommandCases(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.script);
        ScrollShow s(c.script);
        // setupFont comes before prepare, so a case can overwrite what it computes and the
        // commands find a font already set up.
        setupFont(s.show);
        if (c.prepare) {
            c.prepare(*s.image);
        }
        // Calls logged during the preparation must not be counted among those of the command.
        s.pc.log.clear();
        EXPECT_EQ(s.chars(1), "A") << "the command takes exactly its text";
        c.check(*s.image, s.pc);
    }
}

// Copies five tables' worth of bytes from cycleFirst on, so a write that lands in a neighbouring
// table shows too. It depends on the tables lying one behind the other in ShowImage.
std::vector<std::uint8_t> channelTables(const ShowImage& image) {
    return {image.cycleFirst, image.cycleFirst + 5 * kCycleChannels};
}

// The numbers of [Cc] are channel, first, last, mode and delay. Values are cut to a byte, so 300
// is stored as 300 - 256 = 44.
TEST(ScriptCommands, CycleChannels) {
    ShowImage stored;
    initShowImage(stored);
    runCommandCases({
        {"[Cc 3,64,95,1,250]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_EQ(i.cycleFirst[3], 64);
             EXPECT_EQ(i.cycleLast[3], 95);
             EXPECT_EQ(i.cycleMode[3], 1);
             // The delay is signed: 250 - 256 = -6.
             EXPECT_EQ(i.cycleDelay[3], -6);
         }},
        {"[Cs 15,7]A", nullptr, [](const ShowImage& i, auto&) { EXPECT_EQ(i.cycleDelay[15], 7); }},
        {"[Cd 2,0]A", nullptr, [](const ShowImage& i, auto&) { EXPECT_EQ(i.cycleMode[2], 0); }},
        {"[Cf 1,300]A", nullptr, [](const ShowImage& i, auto&) { EXPECT_EQ(i.cycleFirst[1], 44); }},
        {"[Cl 0,20]A", nullptr, [](const ShowImage& i, auto&) { EXPECT_EQ(i.cycleLast[0], 20); }},
        // Channels past 15 would land in the next table; the command is dropped.
        {"[Cc 16,1,2,3,4]A", nullptr,
         [&stored](const ShowImage& i, auto&) {
             EXPECT_EQ(channelTables(i), channelTables(stored));
         }},
        {"[Cs 256,9]A", nullptr,
         [&stored](const ShowImage& i, auto&) {
             // Cut to a byte, 256 would be channel 0, so the range check must see the whole
             // number.
             EXPECT_EQ(channelTables(i), channelTables(stored));
         }},
    });
}

TEST(ScriptCommands, MusicPaletteAndScreen) {
    using Pc = test::RecordingPlatform;
    runCommandCases({
        {"[M 258]A", [](ShowImage& i) { i.tunePos.set(5); },
         [](const ShowImage& i, const Pc& pc) {
             EXPECT_EQ(pc.only("speakerOff").size(), 1u);
             // 258 counts by its low byte, 2, which silences the speaker and rewinds tunePos to
             // 0xFFFF; a 1 leaves tunePos where it was.
             EXPECT_EQ(i.tunePos.get(), 0xFFFF);
             EXPECT_EQ(i.musicOn, 1);
         }},
        {"[M 1]A", [](ShowImage& i) { i.tunePos.set(5); },
         [](const ShowImage& i, const Pc& pc) {
             EXPECT_TRUE(pc.only("speakerOff").empty());
             EXPECT_EQ(i.tunePos.get(), 5);
             EXPECT_EQ(i.musicOn, 1);
         }},
        {"[Pc 300,63,1,2]A", nullptr,
         [](const ShowImage& i, const Pc& pc) {
             // 300 is cut to entry 44, and an entry takes three bytes, so its colours begin at 44
             // * 3 = 132.
             EXPECT_EQ(pc.only("setDacEntries"), std::vector<std::string>{"setDacEntries(44,1)"});
             EXPECT_EQ(pc.dac[44 * 3], 63);
             EXPECT_EQ(pc.dac[44 * 3 + 2], 2);
             EXPECT_EQ(i.rgbScratch[1], 1);
         }},
        {"[Pr 10,3]A", [](ShowImage& i) { i.picturePalette[10 * 3] = 33; },
         [](const ShowImage&, const Pc& pc) {
             EXPECT_EQ(pc.only("setDacEntries"), std::vector<std::string>{"setDacEntries(10,3)"});
             EXPECT_EQ(pc.dac[10 * 3], 33);
         }},
        // Past entry 255 the range stops; a count of 0 restores nothing.
        {"[Pr 250,10]A", nullptr,
         [](const ShowImage&, const Pc& pc) {
             EXPECT_EQ(pc.only("setDacEntries"), std::vector<std::string>{"setDacEntries(250,6)"});
         }},
        {"[Pr 5,0]A", nullptr,
         [](const ShowImage&, const Pc& pc) { EXPECT_TRUE(pc.only("setDacEntries").empty()); }},
        {"[Sb 256]A", nullptr,
         [](const ShowImage&, const Pc& pc) {
             EXPECT_EQ(pc.only("screen"), std::vector<std::string>{"screenOff"});
         }},
        {"[Sb 1]A", nullptr,
         [](const ShowImage&, const Pc& pc) {
             EXPECT_EQ(pc.only("screen"), std::vector<std::string>{"screenOn"});
         }},
        // 100 hundredths: (100 + 6) * 182 / 1000 = 19 ticks, each waited for by polling.
        {"[Sw 100]A", nullptr,
         [](const ShowImage&, const Pc& pc) { EXPECT_EQ(pc.only("readTicks").size(), 20u); }},
    });
}

TEST(ScriptCommands, TextSettings) {
    runCommandCases({
        {"[Tf 1]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_EQ(i.fontNumber, 1);
             EXPECT_EQ(i.fontHeight.get(), 14);
         }},
        // There is no font 8: the font stays.
        {"[Tf 8]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_EQ(i.fontNumber, 3);
             EXPECT_EQ(i.fontHeight.get(), 16);
         }},
        {"[Td 1]A", nullptr,
         [](const ShowImage& i, auto&) {
             // [Td] runs the setup at once: 16 rows become 32 and fill the cell, so the top is 0.
             EXPECT_EQ(i.fontHeight.get(), 32);
             EXPECT_EQ(i.glyphTop.get(), 0);
         }},
        {"[Tf 0][Td 1]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_EQ(i.fontHeight.get(), 16);
             EXPECT_EQ(i.glyphTop.get(), 8);
         }},
        {"[Tc 7]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_TRUE(std::all_of(std::begin(i.colourMap), std::end(i.colourMap),
                                     [](std::uint8_t c) { return c == 7; }));
         }},
        {"[Tl 10][Tr 300][Tt 5][Tb 150]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_EQ(i.bandLeft.get(), 10);
             EXPECT_EQ(i.bandRight.get(), 300);
             EXPECT_EQ(i.bandTop.get(), 5);
             EXPECT_EQ(i.bandBottom.get(), 150);
         }},
        {"[Tm 1,2,3,4,5,6,7,300]A", nullptr,
         [](const ShowImage& i, auto&) {
             // The numbers go from slot 7 down to slot 0. Slots are 16 bits wide, so 300 is kept
             // whole and matches no colour.
             EXPECT_EQ(i.maskColours[7].get(), 1);
             EXPECT_EQ(i.maskColours[1].get(), 7);
             EXPECT_EQ(i.maskColours[0].get(), 300);
         }},
        // Fewer numbers than the command takes: the missing ones are 0, the text goes on.
        {"[Tm 9]A", nullptr,
         [](const ShowImage& i, auto&) {
             EXPECT_EQ(i.maskColours[7].get(), 9);
             EXPECT_EQ(i.maskColours[0].get(), 0);
         }},
        {"[Tv 20]A", nullptr, [](const ShowImage& i, auto&) { EXPECT_EQ(i.glyphTop.get(), 20); }},
        // setupFont recomputes the offset.
        {"[Tv 3][Tf 2]A", nullptr,
         [](const ShowImage& i, auto&) { EXPECT_EQ(i.glyphTop.get(), 8); }},
    });
}

TEST(ScriptCommands, SpeedsComeFromTheTable) {
    struct Case {
        const char* script;
        std::uint16_t speed, words;
    };
    // The table has three speeds; numbers past 2 give the last one, 8. words follows the speed as
    // 164 - speed / 2: 163, 162 and 160.
    constexpr Case cases[] = {{"[Ts 0]A", 2, 163}, {"[Ts 1]A", 4, 162}, {"[Ts 2]A", 8, 160},
                              {"[Ts 3]A", 8, 160}, {"[Ts 4]A", 8, 160}, {"[Ts 9999]A", 8, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScrollShow s(c.script);
        EXPECT_EQ(s.chars(1), "A");
        EXPECT_EQ(s.image->scrollSpeed.get(), c.speed);
        EXPECT_EQ(s.image->scrollWords.get(), c.words);
    }
}

TEST(ScriptCommands, BounceModes) {
    struct Case {
        const char* script;
        std::uint8_t before, after;
    };
    // 3 flips the direction: 1 becomes 0, and 0 or the resting 4 becomes 1. The low byte counts,
    // so 259 acts as 3. 0 and 7 are stored as they are.
    constexpr Case cases[] = {{"[Tw 3]A", 4, 1},       {"[Tw 3]A", 0, 1},       {"[Tw 3]A", 1, 0},
                              {"[Tw 3][Tw 3]A", 0, 0}, {"[Tw 3][Tw 3]A", 1, 1}, {"[Tw 259]A", 4, 1},
                              {"[Tw 0]A", 4, 0},       {"[Tw 7]A", 4, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " from " + std::to_string(c.before));
        ScrollShow s(c.script);
        s.image->bounceMode = c.before;
        EXPECT_EQ(s.chars(1), "A");
        EXPECT_EQ(s.image->bounceMode, c.after);
    }
}

TEST(ScriptCommands, GradientRunWrapsPast255) {
    ScrollShow s("[Ti 2,250]A");
    EXPECT_EQ(s.chars(1), "A");
    // Nine running colours from 250; the byte wraps, so 256 is 0 and the last is 258 - 256 = 2.
    const std::uint8_t list[] = {250, 251, 252, 253, 254, 255, 0, 1, 2};
    EXPECT_TRUE(std::equal(std::begin(list), std::end(list), s.image->paletteWork));
    for (unsigned k = 0; k < 8; ++k) {
        // In this row pattern 2 runs across the columns: 250-255 in columns 0-5, then 0 and 1.
        EXPECT_EQ(s.image->colourMap[8 * 17 + k], static_cast<std::uint8_t>(250 + k));
    }
}

TEST(ScriptCommands, GradientListLeavesTheCornerCellsToThePaletteWork) {
    std::string script = "[Tg 8";
    // The 18 numbers fill list entries 0-17. Pattern 8 also uses entry 18, in the four corner
    // cells, and that one comes from paletteWork as it stands. The 7 put there is not among
    // 100-117, so it marks those cells.
    for (int i = 0; i < 18; ++i) {
        script += "," + std::to_string(100 + i);
    }
    ScrollShow s(script + "]A");
    s.image->paletteWork[18] = 7;
    EXPECT_EQ(s.chars(1), "A");
    for (unsigned r = 0; r < 32; ++r) {
        for (unsigned k = 0; k < 8; ++k) {
            const bool corner = (r == 0 || r == 31) && (k == 0 || k == 7);
            const std::uint8_t c = s.image->colourMap[8 * r + k];
            EXPECT_EQ(c == 7, corner) << "row " << r << " column " << k;
        }
    }
    EXPECT_EQ(s.image->colourMap[8 * 15 + 3], 100);  // index 0 at the centre
}

TEST(ScriptCommands, PatternsPast8AreDropped) {
    for (const char* script : {"[Ti 9,5]A", "[Tg 9,1,2,3,4]A", "[Tg 300]A"}) {
        SCOPED_TRACE(script);
        ScrollShow s(script);
        EXPECT_EQ(s.chars(1), "A");
        // 0x20 is what initShowImage left in the map, so a dropped pattern has not touched a cell.
        EXPECT_TRUE(std::all_of(std::begin(s.image->colourMap), std::end(s.image->colourMap),
                                [](std::uint8_t c) { return c == 0x20; }));
    }
}

}  // namespace
}  // namespace marquee
