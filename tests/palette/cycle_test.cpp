/*
 * Drives cyclePalettes against a recording platform whose DAC entries are labelled with their own
 * numbers, so a rotation reads back as which entry's colour now sits where. A fixture joins the
 * show image, the platform and the show; a test sets up a channel, runs some passes and compares
 * the labels with a simple rotation model or with literal numbers. Other checks look at the
 * counters kept in the image and at the order of the platform calls. Counters and colours carry
 * over from pass to pass, so a case that must start fresh builds its own fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "palette/cycle.h"
#include "support/recording_platform.h"

namespace marquee {
namespace {

using test::RecordingPlatform;

// Every DAC entry holds a colour that names it: red = entry & 63, green = entry >> 6.
void labelDac(RecordingPlatform& pc) {
    for (unsigned i = 0; i < 256; ++i) {
        pc.dac[i * 3] = static_cast<std::uint8_t>(i & 63);
        pc.dac[i * 3 + 1] = static_cast<std::uint8_t>(i >> 6);
        pc.dac[i * 3 + 2] = 0;
    }
}

// Inverts labelDac: entry 200 is stored as red 8 and green 3 and reads back as 8 + 64 * 3 = 200.
// The number is split because a DAC component has only six bits.
std::array<unsigned, 256> labels(const RecordingPlatform& pc) {
    std::array<unsigned, 256> out{};
    for (unsigned i = 0; i < 256; ++i) {
        out[i] = pc.dac[i * 3] + 64u * pc.dac[i * 3 + 1];
    }
    return out;
}

struct Fixture {
    std::unique_ptr<ShowImage> image = std::make_unique<ShowImage>();
    RecordingPlatform pc;
    // Built from image and pc, and members are initialised in the order of their declaration, so
    // this has to stay below both.
    Show show{*image, pc};
    Fixture() {
        initShowImage(*image);
        labelDac(pc);
    }
    void channel(unsigned i, std::uint8_t first, std::uint8_t last, std::uint8_t mode,
                 std::int8_t delay) {
        image->cycleFirst[i] = first;
        image->cycleLast[i] = last;
        image->cycleMode[i] = mode;
        image->cycleDelay[i] = delay;
    }
    void passes(unsigned n) {
        for (unsigned k = 0; k < n; ++k) {
            cyclePalettes(show);
        }
    }
};

// The palette after rotating the entries first..last (modulo 256) by one place.
std::array<unsigned, 256> rotatedModel(std::array<unsigned, 256> dac, unsigned first, unsigned last,
                                       bool down) {
    std::vector<unsigned> range;
    // The end test follows the push, so last is included and first == last gives one entry. 250 to
    // 5 wraps past 255 and gives twelve entries; 31 to 16 goes the long way round and gives 242.
    for (unsigned e = first;; e = (e + 1) & 255) {
        range.push_back(e);
        if (e == last) {
            break;
        }
    }
    std::vector<unsigned> colours;
    for (unsigned e : range) {
        colours.push_back(dac[e]);
    }
    // Down moves each colour one entry lower and the first to the end: 16, 17, 18 becomes 17, 18,
    // 16. Up uses reverse iterators and gives 18, 16, 17.
    if (down) {
        std::rotate(colours.begin(), colours.begin() + 1, colours.end());
    } else {
        std::rotate(colours.rbegin(), colours.rbegin() + 1, colours.rend());
    }
    for (std::size_t k = 0; k < range.size(); ++k) {
        dac[range[k]] = colours[k];
    }
    return dac;
}

TEST(CyclePalettes, RotatesOnEveryDelayThPassCountedAsSignedBytes) {
    struct Case {
        std::int8_t delay;
        unsigned period;  // passes between rotations
    };
    // Zero and negative delays rotate on every pass; read as unsigned, -1 would count as 255 and
    // -128 as 128.
    constexpr Case cases[] = {{0, 1}, {1, 1}, {-1, 1}, {-128, 1}, {2, 2}, {127, 127}};
    for (const auto& c : cases) {
        Fixture f;
        f.channel(0, 16, 31, 1, c.delay);
        std::vector<unsigned> seen, expected;
        // 260 passes take in both rotations of delay 127, on passes 127 and 254, and run past 256,
        // where a byte counter would wrap.
        for (unsigned pass = 1; pass <= 260; ++pass) {
            const auto before = labels(f.pc);
            f.passes(1);
            if (labels(f.pc) != before) {
                seen.push_back(pass);
            }
            if (pass % c.period == 0) {
                expected.push_back(pass);
            }
        }
        EXPECT_EQ(seen, expected) << "delay " << int{c.delay};
    }
}

TEST(CyclePalettes, ModeTwoKeepsItsCountUntilSwitchedOnAgain) {
    Fixture f;
    f.channel(0, 16, 31, 2, 7);
    f.image->cycleCount[0] = 5;
    f.passes(50);
    EXPECT_EQ(f.image->cycleCount[0], 5);
    EXPECT_TRUE(f.pc.only("readDacEntries").empty());
    // Mode 0 resumes from the kept 5: the second pass reaches the delay of 7, rotates and sets the
    // count back to 0.
    f.image->cycleMode[0] = 0;
    const auto start = labels(f.pc);
    f.passes(1);
    EXPECT_EQ(labels(f.pc), start);  // count 6, delay 7
    f.passes(1);
    EXPECT_NE(labels(f.pc), start);
    EXPECT_EQ(f.image->cycleCount[0], 0);
}

TEST(CyclePalettes, RotatesRangesInTheirModesDirection) {
    struct Case {
        std::uint8_t first, last, mode;
        bool down;
    };
    // Mode 1 rotates down; 0, 3 and 255 rotate up. A two-entry range such as 200-201 is swapped
    // either way, so it cannot tell the directions apart.
    constexpr Case cases[] = {
        {16, 31, 1, true}, {16, 31, 0, false},   {16, 31, 3, false}, {16, 31, 255, false},
        {250, 5, 1, true}, {250, 5, 0, false},   {0, 255, 1, true},  {0, 255, 0, false},
        {31, 16, 1, true}, {200, 201, 3, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.channel(3, c.first, c.last, c.mode, 1);
        const auto expected = rotatedModel(labels(f.pc), c.first, c.last, c.down);
        f.passes(1);
        EXPECT_EQ(labels(f.pc), expected)
            << int{c.first} << "-" << int{c.last} << " mode " << int{c.mode};
    }
}

TEST(CyclePalettes, SpelledOutRotationsOfSixteenToThirtyOne) {
    Fixture f;
    f.channel(0, 16, 31, 1, 1);
    f.passes(1);
    auto dac = labels(f.pc);
    EXPECT_EQ(dac[16], 17u);
    EXPECT_EQ(dac[30], 31u);
    EXPECT_EQ(dac[31], 16u);
    EXPECT_EQ(dac[15], 15u);
    EXPECT_EQ(dac[32], 32u);

    Fixture g;
    g.channel(0, 250, 5, 1, 1);
    g.passes(1);
    dac = labels(g.pc);
    EXPECT_EQ(dac[250], 251u);
    EXPECT_EQ(dac[255], 0u);
    EXPECT_EQ(dac[0], 1u);
    EXPECT_EQ(dac[4], 5u);
    EXPECT_EQ(dac[5], 250u);
    EXPECT_EQ(dac[249], 249u);
}

TEST(CyclePalettes, ALaterChannelRotatesTheResultOfAnEarlierOne) {
    Fixture f;
    f.channel(4, 10, 20, 1, 1);
    f.channel(9, 15, 25, 0, 1);
    // The ranges share entries 15 to 20, so the order shows: entry 14 ends up with colour 15 here,
    // but would get colour 25 if channel 9 went first.
    auto expected = rotatedModel(labels(f.pc), 10, 20, true);
    expected = rotatedModel(expected, 15, 25, false);
    f.passes(1);
    EXPECT_EQ(labels(f.pc), expected);
}

TEST(CyclePalettes, WaitsForTheRetraceAndMasksTicksAroundEachEntryTransfer) {
    Fixture f;
    f.channel(0, 16, 18, 1, 1);
    f.pc.log.clear();
    f.passes(1);
    // The first colour is held back while each later one is read and written one place down; the
    // held one goes into the last entry at the end. Interrupts are enabled again between entries,
    // so a tick waits for one read and one write at most.
    const std::vector<std::string> expected = {"waitRetrace",
                                               "cli",
                                               "readDacEntries(16,1)",
                                               "sti",
                                               "cli",
                                               "readDacEntries(17,1)",
                                               "setDacEntries(16,1)",
                                               "sti",
                                               "cli",
                                               "readDacEntries(18,1)",
                                               "setDacEntries(17,1)",
                                               "sti",
                                               "cli",
                                               "setDacEntries(18,1)",
                                               "sti"};
    EXPECT_EQ(f.pc.log, expected);
}

// A one-entry range would walk the whole palette in the DOS loop; it stays as it is.
TEST(CyclePalettes, AOneEntryRangeChangesNothingButKeepsCounting) {
    for (std::uint8_t mode : {0, 1}) {
        Fixture f;
        f.channel(0, 21, 21, mode, 3);
        const auto start = labels(f.pc);
        f.passes(4);
        EXPECT_EQ(labels(f.pc), start) << int{mode};
        // With delay 3 the count runs 1, 2, 0, 1: the third pass resets it as a real rotation
        // would.
        EXPECT_EQ(f.image->cycleCount[0], 1) << int{mode};
    }
}

}  // namespace
}  // namespace marquee
