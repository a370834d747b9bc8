#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "author/show_info.h"
#include "show/builtin_show.h"
#include "support/run_helpers.h"
#include "support/zip_file.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The JSON is a promise to the programs that read it: the built-in show's, byte for byte. A
// change meant to alter it stores the new output (marquee info --json) in the fixture.
TEST(InfoCommand, TheBuiltInShowsJsonStaysAsStored) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    InfoInput in;
    in.name = "the built-in show";
    in.bytes = {image->bytes(), kShowImageBytes};
    const InfoReport r = describeShowFile(in);
    EXPECT_TRUE(r.show);
    const std::string stored =
        test::slurp(std::string(MARQUEE_SOURCE_DIR) + "/tests/author/fixtures/builtin_info.json");
    EXPECT_EQ(r.json + "\n", stored) << "the new output:\n" << r.json;
    // What it says of the show, checked on its own: one pass is every character the band takes
    // in (the end's space among them) at two frames each, at two refreshes a frame.
    EXPECT_NE(r.json.find("\"pass\":{\"ends\":\"marker\",\"frames\":1234,"), std::string::npos);
    EXPECT_NE(r.line.find("a pass of 35.214 s (1234 frames, to the end marker)"), std::string::npos)
        << r.line;
}

// Many files in one run: each gets its line (or JSON object) in order, a bad one is reported
// and the others go on, and the status says that one failed.
TEST(InfoCommand, DescribesEachFileAndGoesOnPastBadOnes) {
    TempDir dir;
    const auto show = dir.path() / "ad.show";
    ASSERT_EQ(
        runCommand(test::marqueeBinary() + " unpack -o " + (dir.path() / "src").string()).status,
        0);
    ASSERT_EQ(runCommand(test::marqueeBinary() + " build " +
                         (dir.path() / "src/show.toml").string() + " -o " + show.string())
                  .status,
              0);
    const std::string image = test::slurp(show);
    // A sidecar gives the raw show its provenance; a manifest carries its own.
    test::writeText(dir.path() / "ad.toml",
                    "[about]\ntitle = \"Harbour BBS\"\nauthor = \"Kim\"\ndate = 1994-03-01\n");
    std::string manifest = test::slurp(dir.path() / "src/show.toml");
    test::writeText(dir.path() / "src/show.toml",
                    manifest + "\n[about]\ntitle = \"Unpacked\"\nlicence = \"CC0\"\n");
    test::writeText(dir.path() / "near.bin", "HEAD" + image + "TAIL!");
    test::writeText(dir.path() / "short.bin", image.substr(0, image.size() - 474));
    test::writeText(dir.path() / "notes.txt", "nothing here");
    const std::vector<std::string> names = {"ad.show",   "near.bin",  "missing.show",
                                            "short.bin", "notes.txt", "src/show.toml"};
    std::string args;
    for (const auto& n : names) {
        args += " " + (dir.path() / n).string();
    }
    const auto plain = runCommand(test::marqueeBinary() + " info" + args);
    EXPECT_EQ(plain.status, 1) << plain.output;
    const auto json = runCommand(test::marqueeBinary() + " info --json" + args);
    EXPECT_EQ(json.status, 1);
    const auto lines = linesOf(plain.output);
    const auto objects = linesOf(json.output);
    ASSERT_EQ(lines.size(), names.size()) << plain.output;
    ASSERT_EQ(objects.size(), names.size()) << json.output;
    struct Expect {
        const char* line;
        const char* json;
    };
    const std::vector<Expect> expected = {
        {"\"Harbour BBS\" by Kim, show image, a pass of", "\"show\":true,\"kind\":\"show image\""},
        {"a show image lies inside it after a header of 4 bytes, with a trailer of 5 bytes",
         "\"found\":{\"offset\":4,\"header\":4,\"trailer\":5,\"missing\":0}"},
        {"cannot read", "\"kind\":\"unreadable\",\"error\":"},
        {"128000 bytes, 474 fewer than a show image's 128474; it begins as a show image but is "
         "cut short by 474 bytes",
         "\"found\":{\"offset\":0,\"header\":0,\"trailer\":0,\"missing\":474}"},
        {"12 bytes, 128462 fewer", "\"show\":false,\"kind\":\"not a show\""},
        {"\"Unpacked\", manifest, a pass of",
         "\"about\":{\"title\":\"Unpacked\",\"licence\":\"CC0\"}"},
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_NE(lines[i].find(expected[i].line), std::string::npos)
            << names[i] << ": " << lines[i];
        EXPECT_NE(objects[i].find(expected[i].json), std::string::npos)
            << names[i] << ": " << objects[i];
        EXPECT_EQ(objects[i].front(), '{') << names[i];
        EXPECT_EQ(objects[i].back(), '}') << names[i];
    }
    EXPECT_NE(objects[0].find("\"about\":{\"title\":\"Harbour BBS\",\"author\":\"Kim\","
                              "\"date\":\"1994-03-01\"}"),
              std::string::npos);
    // The checksums are the file's, as md5sum gives them.
    const auto md5 = runCommand("md5sum " + show.string());
    EXPECT_NE(objects[0].find("\"md5\":\"" + md5.output.substr(0, 32) + "\""), std::string::npos);
    // A manifest's show is described from the image it builds, whose checksums come too.
    EXPECT_NE(objects[5].find("\"imageChecksums\":{\"size\":128474,"), std::string::npos);
}

// A .zip archive is looked into: each show among its entries is described as ARCHIVE:ENTRY,
// the other entries are passed over, and an archive with no show in it is a failure.
TEST(InfoCommand, DescribesEachShowInsideAZipArchive) {
    TempDir dir;
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    const std::string show(reinterpret_cast<const char*>(image->bytes()), kShowImageBytes);
    test::writeText(dir.path() / "disk.zip",
                    test::zipOf({{"README.TXT", "an advert"}, {"ADS/ONE.SHW", show},
                                 {"TWO.SHW", show}}));
    test::writeText(dir.path() / "none.zip", test::zipOf({{"README.TXT", "no show here"}}));
    const auto r = runCommand(test::marqueeBinary() + " info --json " +
                              (dir.path() / "disk.zip").string());
    EXPECT_EQ(r.status, 0) << r.output;
    const auto lines = linesOf(r.output);
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_NE(lines[0].find("disk.zip:ADS/ONE.SHW"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("disk.zip:TWO.SHW"), std::string::npos) << lines[1];
    EXPECT_NE(lines[0].find("\"show\":true"), std::string::npos) << lines[0];
    const auto none = runCommand(test::marqueeBinary() + " info " +
                                 (dir.path() / "none.zip").string());
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("none of them a show image"), std::string::npos) << none.output;
}

}  // namespace
}  // namespace marquee
