// What each packed output is made of, and under which licences: every file the players'
// links took in (their link maps) and every library they load (their import lists) must be a
// part whose licence puts no condition on the show an author hands out, and the output's
// about text must name it. A part not in the tables fails the test until its licence has been
// looked at, its row added and its notice put in dist/notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "cli/web_page.h"
#include "live/about.h"
#include "show/builtin_show.h"
#include "support/deflated.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::runCommand;
using test::slurp;

struct Part {
    const char* file;   // as the link map names it, the folder left off
    const char* what;   // the part it belongs to
    const char* named;  // how the about text names the part
};

// GCC's runtime: the GPL 3 with the GCC Runtime Library Exception, which leaves the terms of a
// program built with it to the program.
#define GCC_RUNTIME(file) \
    { file, "GCC's runtime", "libstdc++" }

constexpr Part kLinuxParts[] = {
    GCC_RUNTIME("libstdc++.a"),
    GCC_RUNTIME("libgcc.a"),
    GCC_RUNTIME("libgcc_eh.a"),
    GCC_RUNTIME("crtbeginS.o"),
    GCC_RUNTIME("crtendS.o"),
    // glibc, the machine's own: LGPL 2.1 or later, loaded at run time; its start files and
    // libc_nonshared.a carry the exception that lets any program link them.
    {"Scrt1.o", "glibc", "glibc"},
    {"crti.o", "glibc", "glibc"},
    {"crtn.o", "glibc", "glibc"},
    {"libc_nonshared.a", "glibc", "glibc"},
    {"libdl.a", "glibc", "glibc"},
    {"libdl.so", "glibc", "glibc"},
    {"libc.so", "glibc", "glibc"},
    {"libc.so.6", "glibc", "glibc"},
    {"libm.so", "glibc", "glibc"},
    {"libm.so.6", "glibc", "glibc"},
    {"libmvec.so.1", "glibc", "glibc"},
    {"ld-linux-x86-64.so.2", "glibc", "glibc"},
    // The machine's own SDL2, under the zlib licence.
    {"libSDL2.so", "SDL2", "SDL2"},
};

constexpr Part kWindowsParts[] = {
    GCC_RUNTIME("libstdc++.a"),
    GCC_RUNTIME("libgcc.a"),
    GCC_RUNTIME("libgcc_eh.a"),
    GCC_RUNTIME("crtbegin.o"),
    GCC_RUNTIME("crtend.o"),
    // The mingw-w64 runtime (the Zope Public License 2.1, parts public domain), and the import
    // libraries of the DLLs every Windows has.
    {"crt2u.o", "mingw-w64", "mingw-w64"},
    {"libmingw32.a", "mingw-w64", "mingw-w64"},
    {"libmingwex.a", "mingw-w64", "mingw-w64"},
    {"libmoldname.a", "mingw-w64", "mingw-w64"},
    {"libmsvcrt.a", "mingw-w64", "mingw-w64"},
    {"libkernel32.a", "mingw-w64", "mingw-w64"},
    {"libuser32.a", "mingw-w64", "mingw-w64"},
    {"libgdi32.a", "mingw-w64", "mingw-w64"},
    {"libwinmm.a", "mingw-w64", "mingw-w64"},
    {"libole32.a", "mingw-w64", "mingw-w64"},
    {"liboleaut32.a", "mingw-w64", "mingw-w64"},
    {"libuuid.a", "mingw-w64", "mingw-w64"},
    {"libadvapi32.a", "mingw-w64", "mingw-w64"},
    {"libshell32.a", "mingw-w64", "mingw-w64"},
    {"libcomdlg32.a", "mingw-w64", "mingw-w64"},
    {"libwinspool.a", "mingw-w64", "mingw-w64"},
    // Its threads library, winpthreads: the MIT licence and a BSD licence.
    {"libpthread.a", "winpthreads", "winpthreads"},
};

// Every file the link map of `program` lists, the program's own objects and libraries left
// out: what the player's own build did not compile.
std::vector<std::string> linkedParts(const std::filesystem::path& map) {
    std::vector<std::string> out;
    std::istringstream lines(slurp(map));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("LOAD ", 0) != 0) {
            continue;
        }
        const std::string file = line.substr(5);
        // Ours: the objects and libraries of the player's own build, and the linker's note
        // for the import tables it makes.
        if (file == "dll stuff" || file == "objects.a" || file.front() != '/') {
            continue;
        }
        out.push_back(std::filesystem::path(file).filename().string());
    }
    return out;
}

void expectKnownAndNamed(const std::vector<std::string>& linked, std::span<const Part> parts,
                         const std::string& about) {
    EXPECT_FALSE(linked.empty());
    for (const std::string& file : linked) {
        const auto row =
            std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return file == p.file; });
        if (row == parts.end()) {
            ADD_FAILURE() << file << " is linked in, and its licence has not been looked at";
            continue;
        }
        EXPECT_NE(about.find(row->named), std::string::npos)
            << file << ": the about text does not name " << row->what;
    }
}

std::vector<std::string> fieldsAfter(const std::string& text, const std::string& label) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto at = line.find(label); at != std::string::npos) {
            std::string value = line.substr(at + label.size());
            value.erase(0, value.find_first_not_of(' '));
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            out.push_back(value);
        }
    }
    return out;
}

TEST(Licence, TheLinuxPlayerLinksOnlyPartsThatLeaveTheShowFreeAndNamesThem) {
    if (MARQUEE_SANITIZED) {
        GTEST_SKIP() << "a sanitizer build's player links the sanitizers' runtimes";
    }
    const std::string player = MARQUEE_LINUX_PLAYER;
    expectKnownAndNamed(linkedParts(player + ".map"), kLinuxParts, kLinuxPlayerAbout);
    // What it loads at run time: glibc (libdl apart before glibc 2.34) and SDL2, no more.
    const auto r = runCommand("objdump -p " + player);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::set<std::string> allowed = {"libsdl2-2.0.so.0", "libc.so.6", "libm.so.6",
                                           "libdl.so.2", "ld-linux-x86-64.so.2"};
    const auto needed = fieldsAfter(r.output, "NEEDED");
    EXPECT_FALSE(needed.empty());
    for (const std::string& lib : needed) {
        EXPECT_TRUE(allowed.count(lib)) << lib;
    }
    // And it says so.
    const auto about = runCommand(player + " --about");
    EXPECT_EQ(about.status, 0);
    EXPECT_EQ(about.output, std::string(kLinuxPlayerAbout) + "\n");
}

TEST(Licence, TheWindowsPlayerLinksOnlyPartsThatLeaveTheShowFreeAndNamesThem) {
#if !defined(MARQUEE_HAS_WINDOWS_PLAYER)
    GTEST_SKIP() << "built without the Windows player";
#else
    std::string map = MARQUEE_WINDOWS_PLAYER_EXE;
    map.replace(map.size() - 4, 4, ".map");
    expectKnownAndNamed(linkedParts(map), kWindowsParts, kWindowsPlayerAbout);
    const auto r =
        runCommand(std::string("x86_64-w64-mingw32-objdump -p ") + MARQUEE_WINDOWS_PLAYER_EXE);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                          "winmm.dll",    "ole32.dll",  "msvcrt.dll"};
    for (const std::string& dll : fieldsAfter(r.output, "DLL Name:")) {
        EXPECT_TRUE(system.count(dll)) << dll << " is not a system library";
    }
    // The about text is in the program, for --about (run under Wine by the Windows tests).
    EXPECT_NE(slurp(MARQUEE_WINDOWS_PLAYER_EXE).find(kWindowsPlayerAbout), std::string::npos);
#endif
}

TEST(Licence, EveryAboutTextNamesMarqueesLicenceTheFontsAndCarriesTheLicencesInFull) {
    const std::string licence = slurp(std::filesystem::path(MARQUEE_SOURCE_DIR) / "LICENSE");
    ASSERT_NE(licence.find("Copyright (c) 2027 the marquee developers"), std::string::npos);
    const std::string mit = licence.substr(licence.find("Permission is hereby granted"));
    for (const char* about : {kLinuxPlayerAbout, kWindowsPlayerAbout, kWebPageAbout}) {
        const std::string text = about;
        SCOPED_TRACE(text.substr(0, text.find('\n')));
        for (const char* part :
             {"MIT licence", "Dmitry Bolkhovityanov", "Terminus Font", "SIL Open Font License"}) {
            EXPECT_NE(text.find(part), std::string::npos) << part;
        }
        EXPECT_NE(text.find(mit.substr(0, mit.size() - 1)), std::string::npos);
        // The OFL in full: its last condition and its disclaimer.
        EXPECT_NE(text.find("OTHER DEALINGS IN THE FONT SOFTWARE."), std::string::npos);
    }
    EXPECT_NE(std::string(kLinuxPlayerAbout).find("Sam Lantinga"), std::string::npos);
    EXPECT_NE(std::string(kWindowsPlayerAbout).find("Zope"), std::string::npos);
    EXPECT_NE(std::string(kWebPageAbout).find("Emscripten"), std::string::npos);
}

// The page's notice as text, and the licences in full after it deflated (the page puts them
// in when "about" is opened); the element's script carries the same.
TEST(Licence, TheWebPageAndTheElementCarryTheirAboutText) {
    const auto parts = cli::builtWebPageParts();
    if (!parts) {
        GTEST_SKIP() << "built without the web player";
    }
    ShowImage image;
    copyBuiltinShow(image);
    const std::string about = kWebPageAbout;
    const std::size_t split = about.find("\n----") + 1;
    ASSERT_GT(split, 1u);
    const std::string page = cli::makeWebPage(*parts, image, nullptr, "t");
    const auto at = page.find("<details id=\"about\"><summary>about</summary><pre id=\"notice\">");
    ASSERT_NE(at, std::string::npos);
    // As text, escaped: the notice's quotes and angle brackets stay characters.
    EXPECT_NE(page.find("Copyright (c) 2027 the marquee developers, under the MIT licence.", at),
              std::string::npos);
    EXPECT_NE(page.find("Emscripten&#39;s runtime", at), std::string::npos);
    const std::string licences = std::to_string(about.size() - split);
    EXPECT_EQ(test::inflatedBetween(page, "id=\"licences\" data-bytes=\"" + licences + "\">",
                                    "</script>", at),
              about.substr(split));

    const std::string element = cli::makeElementScript(*parts);
    EXPECT_EQ(element.find("@ABOUT@"), std::string::npos);
    EXPECT_NE(element.find("Copyright (c) 2027 the marquee developers, under the MIT licence."),
              std::string::npos);
    EXPECT_EQ(test::inflatedBetween(element, "id=\\\"licences\\\" data-bytes=\\\"" + licences +
                                                 "\\\"\\u003e",
                                    "\\u003c"),
              about.substr(split));
}

}  // namespace
}  // namespace marquee
