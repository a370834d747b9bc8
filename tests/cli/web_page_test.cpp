#include "cli/web_page.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/deflated.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::inflateBase64;
using test::runCommand;
using test::TempDir;

const std::string kMarquee = test::marqueeBinary();

TEST(WebPage, PutsEachPartInOnceAndEscapesWhatCouldEndItsElement) {
    const std::uint8_t wasm[] = {0, 'a', 's', 'm', 1, 2, 3};
    cli::WebPageParts parts{
        "<title>@TITLE@</title><s>@SHOW@</s><c>@SCREEN@</c><p>@PLAYER@</p>"
        "<script>@SPEAKER@</script><g n=\"@GLUEBYTES@\">@GLUE@</g><script>@PAGE@</script>"
        "@NOTHING@ a@b"
        "<j>@TEXT@</j>",
        "  let page = '@GLUE@';\n  // a comment line\n\n    x(); // kept\n", "core();", "element();",
        "'</script><!-- x'",
        "x = 1 </SCRIPT", wasm};
    auto image = std::make_unique<ShowImage>();
    image->bytes()[5] = 42;
    const std::string html = cli::makeWebPage(parts, *image, nullptr, "<My \"show\"> & @TITLE@");
    // The title is text; what a part holds is never read as a field.
    EXPECT_NE(html.find("<title>&lt;My &quot;show&quot;&gt; &amp; @TITLE@</title>"),
              std::string::npos)
        << html.substr(0, 200);
    // The page's code without comment lines and indentation.
    EXPECT_NE(html.find("<script>(() => {\ncore();\nlet page = '@GLUE@';\nx(); // kept\n})();\n</script>"),
              std::string::npos);
    EXPECT_NE(html.find("<script>'<\\/script><\\!-- x'\n</script>"), std::string::npos);
    // No script: no text.
    EXPECT_NE(html.find("<j>[]</j>"), std::string::npos);
    // The loader deflated, with its size: no escaping needed.
    const auto glue = html.find("<g n=\"14\">") + 10;
    const auto loader = inflateBase64(html.substr(glue, html.find("</g>") - glue));
    EXPECT_EQ(std::string(loader.begin(), loader.end()), "x = 1 </SCRIPT");
    EXPECT_NE(html.find("<c></c>"), std::string::npos) << "no DOS screen given";
    EXPECT_NE(html.find("@NOTHING@ a@b"), std::string::npos) << "unknown names stay";
    // The show and the player come back out as they went in.
    const auto show = html.find("<s>") + 3;
    const auto shown = inflateBase64(html.substr(show, html.find("</s>") - show));
    ASSERT_EQ(shown.size(), kShowImageBytes);
    EXPECT_EQ(shown[5], 42);
    const auto player = html.find("<p>") + 3;
    EXPECT_EQ(inflateBase64(html.substr(player, html.find("</p>") - player)),
              std::vector<std::uint8_t>(wasm, wasm + sizeof wasm));

    MachineSettings screen = defaultMachineSettings();
    screen.textScreen[0] = 'C';
    screen.cursorRow = 7;
    screen.cursorColumn = 9;
    const std::string withScreen = cli::makeWebPage(parts, *image, &screen, "x");
    const auto at = withScreen.find("<c>") + 3;
    const auto bytes = inflateBase64(withScreen.substr(at, withScreen.find("</c>") - at));
    ASSERT_EQ(bytes.size(), kTextScreenBytes + 2);
    EXPECT_EQ(bytes[0], 'C');
    EXPECT_EQ(bytes[kTextScreenBytes], 7);
    EXPECT_EQ(bytes[kTextScreenBytes + 1], 9);
}

// The show's text as pieces between commands, through code page 437, as JSON that nothing in
// the text can end the element of.
TEST(WebPage, TextPiecesAreTheScriptsTextWithoutCommands) {
    auto image = std::make_unique<ShowImage>();
    initShowImage(*image);
    const char script[] = "[Tc 32]  Hello\x82  there [Tf 0]</script><b>\"&\\[[x]\r\nnext[END]";
    std::memset(image->scriptText, 0, kScriptBytes);
    std::memcpy(image->scriptText, script, sizeof script - 1);
    const auto pieces = cli::textPieces(*image);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].position, 7u);
    EXPECT_EQ(pieces[0].text, "Hello\u00e9 there");
    EXPECT_EQ(pieces[1].text, "</script><b>\"&\\[x]\nnext");
    const cli::WebPageParts parts{"<j>@TEXT@</j>", "", "", "", "", "", {}};
    EXPECT_EQ(cli::makeWebPage(parts, *image, nullptr, "t"),
              "<j>[[7,\"Hello\u00e9 there\"],[29,\"\\u003c/script\\u003e\\u003cb\\u003e\\\"\\u0026"
              "\\\\[x]\\nnext\"]]</j>");
}

TEST(WebPage, TitleIsTheShowsFileName) {
    EXPECT_EQ(cli::webPageTitle(""), "marquee");
    EXPECT_EQ(cli::webPageTitle("/shows/Sunset Beach.show"), "Sunset Beach");
    EXPECT_EQ(cli::webPageTitle("demo/show.toml"), "show");
    // A manifest's own title, else its folder's name.
    EXPECT_EQ(cli::webPageTitle("demo/show.toml", "Summer Sale", true), "Summer Sale");
    EXPECT_EQ(cli::webPageTitle("shows/demo/show.toml", "", true), "demo");
    EXPECT_EQ(cli::webPageTitle("shows/demo/./show.toml", "", true), "demo");
}

TEST(PackWeb, WritesOnePageOrSaysWhyNot) {
    TempDir dir;
    const auto page = dir.path() / "builtin.html";
    const auto r = runCommand(kMarquee + " pack --web -o " + page.string());
#ifdef MARQUEE_WEB_PAGE
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(page);
    std::stringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    EXPECT_NE(html.find("<title>marquee</title>"), std::string::npos);
    for (const char* field :
         {"@SHOW@", "@PLAYER@", "@PLAYERBYTES@", "@GLUE@", "@PAGE@", "@SPEAKER@"}) {
        EXPECT_EQ(html.find(field), std::string::npos) << field;
    }
    // The page's budget (bench/web_bench.mjs measures it too).
    EXPECT_LE(html.size(), 150u * 1024) << "the page is over its budget";
#else
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("built without the web player"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(page));
#endif
    const auto misuse =
        runCommand(kMarquee + " pack --web --target windows -o " + page.string() + "2");
    EXPECT_NE(misuse.status, 0);
    EXPECT_NE(misuse.output.find("--web"), std::string::npos) << misuse.output;
}

TEST(PackWeb, TheElementAndTheEmbedCode) {
    TempDir dir;
    const auto script = dir.path() / "marquee-show.js";
#ifdef MARQUEE_WEB_PAGE
    const auto element =
        runCommand(kMarquee + " pack --web --element --embed-code -o " + script.string());
    ASSERT_EQ(element.status, 0) << element.output;
    EXPECT_NE(element.output.find("<script src=\"marquee-show.js\" defer></script>\n<marquee-show "),
              std::string::npos)
        << element.output;
    EXPECT_LE(std::filesystem::file_size(script), 150u * 1024) << "the element's budget";
    const auto page = dir.path() / "ad.html";
    const auto embedded = runCommand(kMarquee + " pack --web --embed-code -o " + page.string());
    ASSERT_EQ(embedded.status, 0) << embedded.output;
    EXPECT_NE(embedded.output.find("<iframe src=\"ad.html\" title=\"marquee\""), std::string::npos)
        << embedded.output;
#endif
    // What goes with --web only, and the element takes no show.
    const std::string out = (dir.path() / "x").string();
    for (const char* args : {" pack --element -o ", " pack --embed-code -o ", " pack --poster 3 -o ",
                             " pack some.show --web --element -o ",
                             " pack --web --element --poster-file -o "}) {
        const auto r = runCommand(kMarquee + args + out);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_FALSE(std::filesystem::exists(out)) << args;
    }
}

}  // namespace
}  // namespace marquee
