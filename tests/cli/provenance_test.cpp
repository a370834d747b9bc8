// A show's description ([about] in its manifest, or a raw show's sidecar) is found again in
// every export made of it, each value whole, whatever quotes, line ends or markup it holds.
#include <gtest/gtest.h>

#include <map>

#include "record/decoded_media.h"
#include "record/ffmpeg_process.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

using Fields = std::map<std::string, std::string>;

// Values that break naive quoting in each format: TOML escapes, shell and HTML characters,
// line ends, a value Latin-1 cannot hold.
const Fields kAbout = {
    {"title", "Harbour \"BBS\" <b>&</b> $(touch pwned)"},
    {"author", "Kim Ø. 日本"},
    {"group", "The 'Crew'; rm -rf ."},
    {"date", "1994-03-01"},
    {"source", "disk 3\nside B"},
    {"licence", "CC0 = free"},
    {"notes", "line one\nline two <script>alert(1)</script>"},
};
const char* kAboutToml =
    "\n[about]\n"
    "title = \"Harbour \\\"BBS\\\" <b>&</b> $(touch pwned)\"\n"
    "author = \"Kim \\u00d8. \\u65e5\\u672c\"\n"
    "group = \"The 'Crew'; rm -rf .\"\n"
    "date = \"1994-03-01\"\n"
    "source = \"disk 3\\nside B\"\n"
    "licence = \"CC0 = free\"\n"
    "notes = \"\"\"line one\nline two <script>alert(1)</script>\"\"\"\n";

// Each export's names for the fields.
const std::map<std::string, std::string> kPngKeywords = {
    {"title", "Title"},   {"author", "Author"},     {"group", "Group"},  {"date", "Creation Time"},
    {"source", "Source"}, {"licence", "Copyright"}, {"notes", "Comment"}};
const std::map<std::string, std::string> kMp4Tags = {
    {"title", "title"},  {"author", "artist"},      {"group", "album_artist"},
    {"date", "date"},    {"source", "description"}, {"licence", "copyright"},
    {"notes", "comment"}};
const std::map<std::string, std::string> kMkvTags = {
    {"title", "title"},   {"author", "ARTIST"},   {"group", "PUBLISHER"}, {"date", "DATE_RELEASED"},
    {"source", "SOURCE"}, {"licence", "LICENSE"}, {"notes", "COMMENT"}};
const std::map<std::string, std::string> kMetaNames = {
    {"title", "dcterms.title"},      {"author", "dcterms.creator"}, {"group", "dcterms.publisher"},
    {"date", "dcterms.date"},        {"source", "dcterms.source"},  {"licence", "dcterms.license"},
    {"notes", "dcterms.description"}};

void expectPngText(const std::filesystem::path& png, const Fields& about) {
    std::map<std::string, std::string> found;
    for (const auto& [keyword, text] : test::readPngText(png)) {
        found[keyword] = text;
    }
    for (const auto& [key, value] : about) {
        EXPECT_EQ(found[kPngKeywords.at(key)], value) << png << ": " << key;
    }
}

// "key: value" lines, a value's further lines indented by two spaces.
Fields parseComment(const std::string& text) {
    Fields fields;
    std::string* last = nullptr;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("  ", 0) == 0 && last) {
            *last += "\n" + line.substr(2);
        } else if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
            last = &fields[line.substr(0, colon)];
            *last = line.substr(colon + 2);
        }
    }
    return fields;
}

std::string unescapeHtml(std::string s) {
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&#39;", "'"},
                                                            {"&#10;", "\n"},  {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1)) {
            s.replace(p, std::strlen(from), to);
        }
    }
    return s;
}

// What a name's <meta> element says, unescaped; the page's head ends before its first <style>.
std::string metaContent(const std::string& html, const std::string& name) {
    const std::string open = "<meta name=\"" + name + "\" content=\"";
    const std::size_t at = html.find(open);
    if (at == std::string::npos) {
        return "(none)";
    }
    const std::size_t from = at + open.size();
    return unescapeHtml(html.substr(from, html.find('"', from) - from));
}

TEST(Provenance, EveryExportCarriesTheShowsDescription) {
    TempDir dir;
    ASSERT_EQ(runCommand("cd " + dir.path().string() + " && " + kMarquee + " unpack -o src").status,
              0);
    const auto manifest = dir.path() / "src/show.toml";
    test::writeText(manifest, test::slurp(manifest) + kAboutToml);
    const std::string m = "'" + manifest.string() + "'";
    const auto out = dir.path() / "out";
    const bool ffmpeg = !findFfmpeg().empty();
    const std::string videos = ffmpeg ? " --mp4 " + (out / "a.mp4").string() +
                                            " --mp4-scale 1 --mkv " + (out / "a.mkv").string()
                                      : "";
    // From the folder the exports go to, so that anything a shell ran would land there.
    std::filesystem::create_directories(out);
    const std::string inOut = "cd " + out.string() + " && " + kMarquee;
    auto r =
        runCommand(inOut + " render " + m + " --frames 20 --png refreshes --gif a.gif" + videos);
    ASSERT_EQ(r.status, 0) << r.output;
    r = runCommand(inOut + " render " + m + " --frames 3 --capture frames --png frames");
    ASSERT_EQ(r.status, 0) << r.output;
    r = runCommand(inOut + " sheet " + m + " --frames 20 -o sheet.png");
    ASSERT_EQ(r.status, 0) << r.output;

    // The DOS prompt's capture and the show's (written two ways), a frame, the sheet.
    for (const char* png : {"refreshes/refresh-000001.png", "refreshes/refresh-000030.png",
                            "frames/frame-000001.png", "sheet.png"}) {
        expectPngText(out / png, kAbout);
    }
    const auto comments = test::readGifComments(out / "a.gif");
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(parseComment(comments.front()), kAbout);

    if (ffmpeg) {
        for (const auto& [file, names] : {std::pair{"a.mp4", &kMp4Tags}, {"a.mkv", &kMkvTags}}) {
            const auto probe = runCommand(
                "ffprobe -v error -show_entries format_tags -of "
                "default=noprint_wrappers=1 " +
                (out / file).string());
            for (const auto& [key, value] : kAbout) {
                const std::string entry = "TAG:" + names->at(key) + "=" + value + "\n";
                EXPECT_NE(probe.output.find(entry), std::string::npos)
                    << file << ": " << key << "\n"
                    << probe.output;
            }
        }
    }

    r = runCommand(inOut + " pack " + m + " --web -o page.html");
    if (r.status == 0) {
        const std::string html = test::slurp(out / "page.html");
        const std::size_t title = html.find("<title>") + 7;
        EXPECT_EQ(unescapeHtml(html.substr(title, html.find("</title>") - title)),
                  kAbout.at("title"));
        for (const auto& [key, value] : kAbout) {
            EXPECT_EQ(metaContent(html, kMetaNames.at(key)), value) << key;
        }
        EXPECT_EQ(metaContent(html, "author"), kAbout.at("author"));
        EXPECT_EQ(metaContent(html, "description"), kAbout.at("notes"));
        EXPECT_EQ(html.find("<b>&</b>"), std::string::npos) << "markup let through";
        EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos) << "markup let through";
    } else {
        EXPECT_NE(r.output.find("built without the web player"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(out / "pwned")) << "a value reached a shell";

    // A raw show file's sidecar serves the same.
    ASSERT_EQ(
        runCommand(kMarquee + " build " + m + " -o " + (dir.path() / "ad.show").string()).status,
        0);
    test::writeText(dir.path() / "ad.toml", "[about]\ntitle = \"Sidecar \\\"ad\\\"\"\n");
    r = runCommand(kMarquee + " render " + (dir.path() / "ad.show").string() +
                   " --frames 5 --gif " + (out / "ad.gif").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::readGifComments(out / "ad.gif"),
              std::vector<std::string>{"title: Sidecar \"ad\"\n"});
}

}  // namespace
}  // namespace marquee
