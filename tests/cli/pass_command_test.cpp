#include <gtest/gtest.h>

#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;

// `render --pass N` types the key after N whole passes, counted by hand: each character the
// band takes in (the end's space too) lasts 8 / speed frames. An export without a length is
// one pass.
TEST(PassCommand, RendersWholePassesOfTheScript) {
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* script;
        const char* args;
        const char* frames;
    };
    const Case cases[] = {
        // 10 characters and the space, at speed 4: 22 frames a pass.
        {"one", "ABCDEFGHIJ", "--pass", "22 show frames"},
        {"three", "ABCDEFGHIJ", "--pass 3", "66 show frames"},
        // 4 at speed 4 (8), then E, F and the space at 2 (12); the second pass at 2 (28).
        {"speed", "ABCD[Ts 0]EF[END]", "--pass 2", "48 show frames"},
        {"gif", "ABCDEFGHIJ", "--gif ", "22 show frames"},
    };
    for (const Case& c : cases) {
        const auto folder = dir.path() / c.name;
        std::filesystem::create_directories(folder);
        test::writeText(folder / "script.txt", c.script);
        test::writeText(folder / "show.toml", "script = \"script.txt\"\n");
        std::string args = c.args;
        if (args.rfind("--gif", 0) == 0) {
            args += (folder / "out.gif").string();
        }
        const auto r = runCommand(test::marqueeBinary() + " render " +
                                  (folder / "show.toml").string() + " " + args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.output;
        EXPECT_EQ(r.output.rfind(c.frames, 0), 0u) << c.name << ": " << r.output;
    }
    // --pass and --frames both say where the key comes.
    EXPECT_EQ(runCommand(test::marqueeBinary() + " render --pass 2 --frames 9").status, 2);
    EXPECT_EQ(runCommand(test::marqueeBinary() + " render --pass 0").status, 2);
}

}  // namespace
}  // namespace marquee
