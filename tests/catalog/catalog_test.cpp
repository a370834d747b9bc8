#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "catalog/archive.h"
#include "catalog/catalog.h"
#include "catalog/site_text.h"
#include "cli/web_page.h"
#include "files/checksums.h"
#include "show/builtin_show.h"
#include "support/run_helpers.h"
#include "support/zip_file.h"

namespace marquee {
namespace {

namespace fs = std::filesystem;
using test::runCommand;
using test::TempDir;

// A show of its own: the built-in one with a short script of `text`.
std::string showWith(const std::string& text) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    std::memset(image->scriptText, 0, kScriptBytes);
    const std::string script = text + "     [END]";
    std::memcpy(image->scriptText, script.data(), script.size());
    return {reinterpret_cast<const char*>(image->bytes()), kShowImageBytes};
}

using test::zipOf;

std::string sha(const std::string& bytes) {
    return sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Every file under `root`, by its path there, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            out[fs::relative(e.path(), root).string()] = test::slurp(e.path());
        }
    }
    return out;
}

std::string catalog(const std::string& args) {
    return test::marqueeBinary() + " catalog " + args;
}

// The small folder every test below catalogues: shows, copies of them, an archive with
// hostile names, junk, a sidecar, a link out of the folder.
struct Collection {
    TempDir dir;
    fs::path src = dir.path() / "src";
    std::string alpha = showWith("Alpha harbour lights");
    std::string beta = showWith("Beta says <script>alert(1)</script>");
    std::string gamma = showWith("Gamma in the archive");
    std::string delta = showWith("Delta climbs out");
    std::string epsilon = showWith("Epsilon at the root");
    Collection() {
        fs::create_directories(src / "sub");
        test::writeText(src / "alpha.show", alpha);
        test::writeText(src / "sub/alpha copy.show", alpha);
        test::writeText(src / "beta.show", beta);
        test::writeText(src / "beta.toml",
                        "[about]\ntitle = \"Beta </script><b>bold</b>\"\nauthor = \"=HYPERLINK()\"\n");
        test::writeText(src / "junk.bin", std::string(1000, 'j'));
        test::writeText(src / "stray.toml", "[about]\ntitle = \"nobody's\"\n");
        test::writeText(dir.path() / "outside.show", showWith("Outside the folder"));
        fs::create_symlink(dir.path() / "outside.show", src / "link.show");
        test::writeText(src / "archive.zip",
                        zipOf({{"gamma.show", gamma},
                               {"gamma.toml", "[about]\ntitle = \"Gamma\"\n"},
                               {"copies/alpha.show", alpha},
                               {"../../delta.show", delta},
                               {"/tmp/epsilon.show", epsilon},
                               {"notes\x01.txt", "hello"},
                               {"inner.zip", zipOf({{"x.show", alpha}})}}));
    }
};

// One run over the collection, file by file: an entry per show, once each, with all its files;
// the lists with a row per copy; each file that is no show in problems.txt with why; nothing
// written outside the site whatever the archive's names say.
TEST(Catalog, CataloguesAFolderFileByFile) {
    Collection c;
    const fs::path site = c.dir.path() / "site";
    const auto r = runCommand(catalog(c.src.string() + " -o " + site.string() + " -j 2"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("5 shows (5 made, 0 up to date), 5 files that are no show"),
              std::string::npos)
        << r.output;
    const bool pages = cli::builtWebPageParts().has_value();
    std::set<std::string> dirs;
    for (const auto& e : fs::directory_iterator(site / "shows")) {
        dirs.insert(e.path().filename().string());
    }
    std::set<std::string> expected;
    for (const std::string* s : {&c.alpha, &c.beta, &c.gamma, &c.delta, &c.epsilon}) {
        expected.insert(sha(*s).substr(0, 16));
    }
    EXPECT_EQ(dirs, expected);
    for (const std::string& d : expected) {
        const fs::path e = site / "shows" / d;
        for (const char* f : kEntryFiles) {
            EXPECT_GT(fs::file_size(e / f), 0u) << d << "/" << f;
        }
        EXPECT_EQ(fs::exists(e / "show.html"), pages) << d;
        const std::string png = test::slurp(e / "thumbnail.png");
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\xC8\0\0\0\x96", 8)) << "200x150";
        EXPECT_EQ(test::slurp(e / "poster.png").substr(16, 8),
                  std::string("\0\0\x01\x40\0\0\0\xC8", 8))
            << "320x200";
        EXPECT_EQ(test::slurp(e / "preview.gif").substr(0, 6), "GIF89a");
        EXPECT_LT(fs::file_size(e / "preview.gif"), 2'000'000u) << "the preview stays small";
        EXPECT_EQ(test::slurp(e / "captions.vtt").substr(0, 6), "WEBVTT");
        EXPECT_NE(test::slurp(e / "info.json").find("\"schema\":1,\"show\":true"),
                  std::string::npos);
    }
    EXPECT_NE(test::slurp(site / "shows" / sha(c.gamma).substr(0, 16) / "captions.vtt")
                  .find("Gamma in the archive"),
              std::string::npos);

    const std::string s = c.src.string();
    EXPECT_EQ(test::slurp(site / "problems.txt"),
              s + "/archive.zip!inner.zip: an archive inside an archive: not looked into "
                  "(unpack it first)\n" +
                  s + "/archive.zip!notes\u263A.txt: not a show image: it has 5 bytes, a show "
                      "image 128474\n" +
                  s + "/junk.bin: not a show image: it has 1000 bytes, 127474 fewer than a show "
                      "image's 128474\n" +
                  s + "/link.show: a symbolic link: not followed\n" + s +
                  "/stray.toml: a TOML file beside no show image of its name (catalog takes show "
                  "images: build a manifest first)\n");

    // A row per copy, with the archive and the entry apart; a formula stays text.
    const std::string csv = test::slurp(site / "catalog.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 7) << csv;
    const std::string a = sha(c.alpha);
    for (const std::string& name :
         {s + "/alpha.show\",\"\",\"\"", s + "/sub/alpha copy.show\",\"\",\"\"",
          s + "/archive.zip!copies/alpha.show\",\"" + s + "/archive.zip\",\"copies/alpha.show\""}) {
        EXPECT_NE(csv.find("\"" + a + "\",\"shows/" + a.substr(0, 16) + "/\",\"alpha\",\"" + name),
                  std::string::npos)
            << name << "\n"
            << csv;
    }
    EXPECT_NE(csv.find("\"archive entry\",\"128474\""), std::string::npos);
    const std::string json = test::slurp(site / "catalog.json");
    EXPECT_NE(json.find("\"title\":\"Beta \\u003c/script\\u003e\\u003cb\\u003ebold"),
              std::string::npos);
    EXPECT_NE(json.find("\"author\":\"=HYPERLINK()\""), std::string::npos);
    EXPECT_NE(json.find("\"entry\":\"../../delta.show\""), std::string::npos);
    EXPECT_NE(json.find("\"title\":\"Gamma\""), std::string::npos) << "the archive's sidecar";

    // The names an archive gives went nowhere: only the site was written.
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(c.dir.path())) {
        top.insert(e.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"outside.show", "site", "src"}));
    EXPECT_FALSE(fs::exists("/tmp/epsilon.show"));
    const std::string index = test::slurp(site / "index.html");
    EXPECT_EQ(index.find("<b>bold"), std::string::npos);
    EXPECT_NE(index.find("Beta &lt;/script&gt;&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);

    // Again: nothing to do, and nothing changes.
    const auto before = treeOf(site);
    const auto again = runCommand(catalog(c.src.string() + " -o " + site.string()));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("5 shows (0 made, 5 up to date)"), std::string::npos)
        << again.output;
    EXPECT_EQ(treeOf(site), before);

    // A changed sidecar makes that one entry again; a show taken away leaves the site.
    test::writeText(c.src / "beta.toml", "[about]\ntitle = \"Beta again\"\n");
    fs::remove(c.src / "archive.zip");
    const auto third = runCommand(catalog(c.src.string() + " -o " + site.string()));
    EXPECT_NE(third.output.find("2 shows (1 made, 1 up to date)"), std::string::npos)
        << third.output;
    EXPECT_FALSE(fs::exists(site / "shows" / sha(c.gamma).substr(0, 16)));
}

// A run cut off part-way into an entry (as by a power cut: no cleanup at all) leaves every
// entry that is there whole; the next run finishes the work, and the site is the one a run
// that was never interrupted makes.
TEST(Catalog, ResumesAfterAnInterruptionWithNothingHalfWritten) {
    Collection c;
    const fs::path site = c.dir.path() / "site";
    const auto cut = runCommand("MARQUEE_CATALOG_CRASH_AT=3 " +
                                catalog(c.src.string() + " -o " + site.string() + " -j 1"));
    EXPECT_NE(cut.status, 0) << cut.output;
    EXPECT_FALSE(fs::exists(site / "index.html"));
    int whole = 0;
    int temporary = 0;
    for (const auto& e : fs::directory_iterator(site / "shows")) {
        const std::string leaf = e.path().filename().string();
        if (leaf.starts_with(".")) {
            ++temporary;
            continue;
        }
        ++whole;
        for (const char* f : kEntryFiles) {
            EXPECT_TRUE(fs::exists(e.path() / f)) << leaf << "/" << f;
        }
        EXPECT_TRUE(readEntryRecord(e.path())) << leaf;
    }
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(temporary, 1) << "the entry it was making, never renamed into place";

    const auto resumed = runCommand(catalog(c.src.string() + " -o " + site.string()));
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("5 shows (3 made, 2 up to date)"), std::string::npos)
        << resumed.output;
    const fs::path fresh = c.dir.path() / "fresh";
    ASSERT_EQ(runCommand(catalog(c.src.string() + " -o " + fresh.string())).status, 0);
    EXPECT_EQ(treeOf(site), treeOf(fresh));
}

// --masters keeps each show's lossless master of one pass with its frames' checksums; an entry
// made without them is out of date for a run that asks for them, and made again.
TEST(Catalog, MastersAreKeptWhenAskedAndMakeTheEntryAgain) {
    TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directory(src);
    test::writeText(src / "short.show", showWith("Short"));
    const fs::path site = dir.path() / "site";
    ASSERT_EQ(runCommand(catalog(src.string() + " -o " + site.string())).status, 0);
    const auto entries = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(site / "shows")) {
            out.push_back(e.path());
        }
        return out;
    };
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_FALSE(fs::exists(entries()[0] / "master.mkv"));
    const auto r = runCommand(catalog(src.string() + " -o " + site.string() + " --masters"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1 made"), std::string::npos) << r.output;
    ASSERT_EQ(entries().size(), 1u);
    const std::string framemd5 = test::slurp(entries()[0] / "master.framemd5");
    EXPECT_EQ(test::slurp(entries()[0] / "master.mkv").substr(0, 4), "\x1a\x45\xdf\xa3");
    EXPECT_EQ(framemd5.substr(0, 24), "#format: frame checksums") << framemd5.substr(0, 80);
    EXPECT_NE(framemd5.find("#dimensions 0: 320x200"), std::string::npos) << framemd5.substr(0, 400);
}

// Four shards, as four processes at once, merged: the very site one run makes, byte for byte.
TEST(Catalog, FourShardsMergedEqualOneRun) {
    Collection c;
    const fs::path whole = c.dir.path() / "whole";
    ASSERT_EQ(runCommand(catalog(c.src.string() + " -o " + whole.string())).status, 0);
    std::string line;
    std::string shards;
    for (int k = 1; k <= 4; ++k) {
        const std::string out = (c.dir.path() / ("shard" + std::to_string(k))).string();
        line += catalog(c.src.string() + " -o " + out + " -j 1 --shard " + std::to_string(k) +
                        "/4") +
                " > /dev/null & ";
        shards += " " + out;
    }
    ASSERT_EQ(runCommand("(" + line + "wait)").status, 0);
    const fs::path merged = c.dir.path() / "merged";
    const auto r = runCommand(catalog("--merge" + shards + " -o " + merged.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(treeOf(merged), treeOf(whole));

    // A missing shard, or shards of another split, are refused.
    const auto lacking = runCommand(catalog("--merge " + (c.dir.path() / "shard1").string() +
                                            " -o " + (c.dir.path() / "m2").string()));
    EXPECT_EQ(lacking.status, 1);
    EXPECT_NE(lacking.output.find("the shards given lack 2/4, 3/4, 4/4"), std::string::npos)
        << lacking.output;
    // And a folder that is not a catalog's is never written into.
    const auto foreign = runCommand(catalog(c.src.string() + " -o " + c.src.string()));
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.output.find("holds files that are not a catalog"), std::string::npos);
}

// Hostile archives cost bounded work: names are only text, an entry is read no further than
// a show's size, an archive's entries past the limit are counted and not read.
TEST(CatalogArchive, HostileArchivesAreReadWithinBounds) {
    const std::string show = showWith("inside");
    {
        const ArchiveScan s = scanZipBytes(bytesOf(zipOf({{"../../x.show", show},
                                                          {"/etc/y.show", show},
                                                          {"a\x1b[31mred.show", show},
                                                          {"big.bin", std::string(1 << 20, 0)}})));
        ASSERT_TRUE(s.error.empty()) << s.error;
        ASSERT_EQ(s.entries.size(), 4u);
        EXPECT_EQ(s.entries[0].name, "../../x.show");
        EXPECT_TRUE(s.entries[0].show);
        EXPECT_EQ(s.entries[0].checksums.sha256, sha(show));
        // A name without the archive's UTF-8 flag is code page 437, as DOS wrote it: its control
        // bytes are that code page's glyphs, so no escape sequence reaches a terminal.
        EXPECT_EQ(s.entries[2].name, "a\u2190[31mred.show");
        EXPECT_EQ(s.entries[3].problem,
                  "not a show image: it has 1048576 bytes, a show image 128474");
    }
    {
        // An entry whose records claim a show's size and inflate to much more: no more than a
        // show's size and one byte is inflated.
        std::string bomb = zipOf({{"bomb.show", std::string(8 << 20, 0)}});
        const std::uint32_t claimed = kShowImageBytes;
        for (std::size_t at = 0; at + 4 <= bomb.size(); ++at) {
            const std::uint32_t big = 8u << 20;
            if (std::memcmp(bomb.data() + at, &big, 4) == 0) {
                std::memcpy(bomb.data() + at, &claimed, 4);
            }
        }
        const ArchiveScan s = scanZipBytes(bytesOf(bomb));
        ASSERT_EQ(s.entries.size(), 1u) << s.error;
        EXPECT_FALSE(s.entries[0].show);
        EXPECT_NE(s.entries[0].problem.find("not a show image"), std::string::npos)
            << s.entries[0].problem;
    }
    {
        std::vector<std::pair<std::string, std::string>> many;
        for (int i = 0; i < 100'000; ++i) {
            many.push_back({"f" + std::to_string(i), ""});
        }
        const std::string zip = zipOf(many);
        ArchiveLimits limits;
        const ArchiveScan s = scanZipBytes(bytesOf(zip), limits);
        EXPECT_EQ(s.entries.size(), limits.maxEntries);
        EXPECT_EQ(s.notExamined, 100'000 - limits.maxEntries);
    }
    EXPECT_FALSE(scanZipBytes(bytesOf(std::string("PK\3\4 not really"))).error.empty());
    EXPECT_EQ(printableName(std::string("ok\xff\0x", 5)), "ok\xEF\xBF\xBD\\x00x");
}

// What a later run and a merge read back is what was written, whatever the text holds.
TEST(CatalogArchive, RecordsAndStatesReadBackAsWritten) {
    EntryRecord r;
    r.stamp = "s";
    r.sha256 = std::string(64, 'a');
    r.dir = "aaaaaaaaaaaaaaaa";
    r.name = "dir/with\ttab\nand\\newline";
    r.title = "T";
    r.about.values[1] = "Ann\r";
    r.search = "x";
    r.page = true;
    const auto back = parseEntryRecord(entryRecordText(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, r.name);
    EXPECT_EQ(back->about.values[1], "Ann\r");
    // A record cut short is none.
    const std::string text = entryRecordText(r);
    EXPECT_FALSE(parseEntryRecord(text.substr(0, text.size() - 3)));
    EXPECT_EQ(csvField("=1+2"), "\"'=1+2\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(jsonString("</script>"), "\"\\u003c/script\\u003e\"");
}

}  // namespace
}  // namespace marquee
