// The players' one command line (the Linux and the Windows program read the same table).
#include "live/player_options.h"

#include <gtest/gtest.h>

namespace marquee {
namespace {

TEST(PlayerOptions, ReadsWhatItKnowsAndNamesWhatItDoesNot) {
    ParsedOptions p =
        parsePlayerOptions({"ad.show", "--volume", "80", "--fullscreen", "--mute", "--loop"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.show, "ad.show");
    EXPECT_EQ(p.options.volume, 80);
    EXPECT_TRUE(p.options.fullscreen);
    EXPECT_TRUE(p.options.mute);
    EXPECT_TRUE(p.options.loop);
    EXPECT_FALSE(p.options.headless);

    p = parsePlayerOptions({"--headless", "--frames=20", "--start-ticks", "99", "--capture", "-"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 20u);
    EXPECT_EQ(p.options.startTicks, 99u);
    EXPECT_EQ(p.options.capture, "-");

    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Bad& b :
         {Bad{{"--volume", "101"}, "from 0 to 100"}, Bad{{"--volume"}, "needs a value"},
          Bad{{"--frames", "5"}, "--frames goes with --headless"},
          Bad{{"--headless", "--start-ticks", "1573040"}, "from 0 to 1573039"},
          Bad{{"--headless", "--frames", "x"}, "not a whole number"},
          Bad{{"--mute=yes"}, "takes no value"}, Bad{{"--loud"}, "--loud: no such option"},
          // The authoring tool's commands are not the player's.
          Bad{{"render", "--png", "out"}, "no such option"},
          Bad{{"a.show", "b.show"}, "only one show"}}) {
        const ParsedOptions r = parsePlayerOptions(b.args);
        EXPECT_NE(r.error.find(b.says), std::string::npos) << b.args[0] << ": " << r.error;
    }
    for (const char* help : {"--help", "-h", "/?"}) {
        EXPECT_TRUE(parsePlayerOptions({help}).options.help) << help;
    }
    EXPECT_TRUE(parsePlayerOptions({"--about"}).options.about);
    EXPECT_TRUE(parsePlayerOptions({"--version"}).options.version);
}

TEST(PlayerOptions, TheUsageListsEveryOptionOfTheTableAndNothingElse) {
    const std::string usage = playerUsage("ad");
    EXPECT_NE(usage.find("Usage: ad [SHOW] [options]"), std::string::npos) << usage;
    std::size_t listed = 0;
    for (std::size_t at = usage.find("\n  "); at != std::string::npos;
         at = usage.find("\n  ", at + 1)) {
        listed += usage.compare(at + 1, 4, "  --") == 0 || usage.compare(at + 1, 6, "    --") == 0;
    }
    EXPECT_EQ(listed, playerOptionTable().size()) << usage;
    for (const PlayerOptionRow& row : playerOptionTable()) {
        EXPECT_NE(usage.find(std::string(row.name) + " "), std::string::npos) << row.name;
    }
    const std::string error = playerUsageError("ad", "--loud: no such option");
    EXPECT_EQ(error.rfind("ad: --loud: no such option\n\n", 0), 0u) << error;
    EXPECT_NE(error.find(usage), std::string::npos);
}

}  // namespace
}  // namespace marquee
