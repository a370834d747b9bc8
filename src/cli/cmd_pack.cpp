#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "author/manifest_file.h"
#include "cli/commands.h"
#include "cli/linux_player.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "cli/text_screen_option.h"
#include "cli/web_page.h"
#include "cli/windows_player.h"
#include "files/atomic_file.h"
#include "files/pack_trailer.h"
#include "files/read_file.h"
#include "files/standard_streams.h"

namespace marquee::cli {

namespace {

struct PackArgs {
    std::string show;
    std::string output;
    bool web = false;
    std::string target = "linux";
    std::string textScreen;
    bool allowOutside = false;
    std::optional<double> posterSeconds;
    bool posterFile = false;
    bool element = false;
    bool embedCode = false;
};

// FILE.png beside the page FILE.html (or FILE, whatever its extension).
std::filesystem::path posterPath(const std::string& page) {
    std::filesystem::path p(page);
    p.replace_extension(".png");
    return p;
}

std::optional<WebPageParts> webParts() {
    auto parts = builtWebPageParts();
    if (!parts) {
        std::fprintf(stderr,
                     "marquee pack: --web: this marquee was built without the web player "
                     "(Emscripten's emcc was not found when it was built); install the Debian "
                     "package emscripten and build marquee again\n");
    }
    return parts;
}

// The <marquee-show> element's script, which plays whatever show its src names.
int packElement(const PackArgs& args) {
    const auto parts = webParts();
    if (!parts) {
        return kExitFailed;
    }
    const std::string script = makeElementScript(*parts);
    std::string error;
    if (!writeFileAtomically(args.output, script.data(), script.size(), error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::FILE* summary = writesToStandardOutput(args.output) ? stderr : stdout;
    std::fprintf(summary,
                 "%s: defines <marquee-show src=\"SHOW\"> for any web page (%zu KB); the "
                 "show files it plays come from marquee build\n",
                 outputName(args.output).c_str(), (script.size() + 1023) / 1024);
    if (args.embedCode) {
        std::fputs(embedCode(args.output, "", true).c_str(), summary);
    }
    return kExitOk;
}

int packWebPage(const PackArgs& args, const ShowImage& image, const BuildResult& built) {
    const auto parts = webParts();
    if (!parts) {
        return kExitFailed;
    }
    std::string error;
    MachineSettings screen = defaultMachineSettings();
    bool haveScreen = false;
    if (!args.textScreen.empty() || built.textScreen) {
        if (!chooseTextScreen(args.textScreen, built, args.show, screen, error, &haveScreen)) {
            std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    const auto about = describeShow(args.show, built, "pack");
    std::string posterError;
    const std::vector<std::uint8_t> poster =
        renderPoster(image, screen, args.posterSeconds, &posterError);
    if (!posterError.empty()) {
        std::fprintf(stderr, "marquee pack: %s\n", posterError.c_str());
        return kExitFailed;
    }
    // The manifest's title, else its [about] title, else its folder's or the file's name.
    std::string aboutTitle;
    for (const auto& [key, value] : about) {
        if (key == "title") {
            aboutTitle = value;
        }
    }
    const std::string title = webPageTitle(
        args.show, !built.title.empty() ? built.title : aboutTitle, !built.keys.empty());
    const std::string page =
        makeWebPage(*parts, image, haveScreen ? &screen : nullptr, title, poster, about);
    if (args.posterFile) {
        const std::filesystem::path file = posterPath(args.output);
        if (poster.empty()) {
            std::fprintf(stderr, "marquee pack: --poster-file: the show gave no picture\n");
            return kExitFailed;
        }
        if (!writeFileAtomically(file.string(), poster.data(), poster.size(), error)) {
            std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    if (!writeFileAtomically(args.output, page.data(), page.size(), error)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::FILE* summary = writesToStandardOutput(args.output) ? stderr : stdout;
    std::fprintf(summary, "%s: plays its show in a web browser (%zu KB, one file)\n",
                 outputName(args.output).c_str(), (page.size() + 1023) / 1024);
    if (args.embedCode) {
        std::fputs(embedCode(args.output, title, false).c_str(), summary);
    }
    return kExitOk;
}

// The packed program's window title: the show's name as the author knows it, the folder of a
// manifest (show.toml names nothing) or a show file's name.
std::string packedTitle(const std::string& show) {
    if (show.empty() || show == "-") {
        return "marquee";
    }
    const std::filesystem::path path(show);
    if (isManifestPath(show)) {
        std::error_code ec;
        const std::filesystem::path folder =
            std::filesystem::absolute(path, ec).lexically_normal().parent_path();
        if (!ec && !folder.filename().empty()) {
            return folder.filename().string();
        }
    } else {
        // A packed program handed in keeps the title it was packed with.
        const PackedShow packed = readPackedShow(path);
        if (packed.image && !packed.title.empty()) {
            return packed.title;
        }
    }
    const std::string stem = path.stem().string();
    return stem.empty() ? "marquee" : stem;
}

// Ignores case, so "SHOW.EXE" passes too. A name shorter than four characters is turned away
// first, because the substr() start would wrap.
bool endsWithExe(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        // The cast to unsigned char is needed for bytes above 0x7F: tolower() is undefined for
        // negative values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".exe";
}

int doPack(const PackArgs& args) {
    if (args.element) {
        return packElement(args);
    }
    std::string error;
    BuildResult built;
    auto image = loadShowOrManifest(args.show, error, outsideFiles(args.allowOutside), &built);
    if (!image) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    if (args.web) {
        return packWebPage(args, *image, built);
    }
    // The DOS screen the program starts from: the one named, or the one this packed program
    // starts its own show from.
    MachineSettings settings;
    bool haveScreen = false;
    if (!chooseTextScreen(args.textScreen, built, args.show, settings, error, &haveScreen)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    const PackedScreen screen{settings.textScreen, settings.cursorRow, settings.cursorColumn};

    std::vector<std::uint8_t> program;
    const bool windows = args.target == "windows";
    if (windows) {
        const auto player = windowsPlayer();
        if (player.empty()) {
            std::fprintf(stderr,
                         "marquee pack: this marquee was built without the Windows player: its "
                         "build found no mingw-w64 cross-compiler (install the Debian package "
                         "mingw-w64 and build again)\n");
            return kExitFailed;
        }
        program.assign(player.begin(), player.end());
    } else {
        const auto player = linuxPlayer();
        program.assign(player.begin(), player.end());
    }
    const auto trailer =
        packTrailer(*image, haveScreen ? &screen : nullptr, packedTitle(args.show));
    // The mark records the whole file's size, so that a copy cut short is known as such; the
    // seal checks all of it, the player's code included.
    const std::size_t fileBytes = program.size() + trailer.size() + kPackSealBytes;
    if (!setPackedMark(program, static_cast<std::uint32_t>(fileBytes))) {
        std::fprintf(stderr,
                     "marquee pack: the %s player this marquee carries has no place for the "
                     "packed mark; build marquee again\n",
                     windows ? "Windows" : "Linux");
        return kExitFailed;
    }
    program.insert(program.end(), trailer.begin(), trailer.end());
    const auto seal = packSeal(program);
    program.insert(program.end(), seal.begin(), seal.end());
    // Executable before it appears; a device or standard output is never given a mode.
    if (!writeFileAtomically(args.output, program.data(), program.size(), error, !windows)) {
        std::fprintf(stderr, "marquee pack: %s\n", error.c_str());
        return kExitFailed;
    }
    std::FILE* summary = writesToStandardOutput(args.output) ? stderr : stdout;
    if (windows) {
        std::fprintf(summary, "%s: a Windows program that plays its show when started\n",
                     outputName(args.output).c_str());
        if (!isStandardStream(args.output) && !endsWithExe(args.output)) {
            std::fprintf(stderr,
                         "marquee pack: note: Windows starts a program only when its "
                         "name ends in .exe\n");
        }
        return kExitOk;
    }
    std::fprintf(summary,
                 "%s: a Linux program that plays its show when started (%zu KB; it needs glibc "
                 "%s or later and SDL2)\n",
                 outputName(args.output).c_str(), (program.size() + 1023) / 1024,
                 linuxPlayerGlibcFloor().c_str());
    return kExitOk;
}

}  // namespace

void addPackCommand(CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    CLI::App* cmd = app.add_subcommand(
        "pack",
        "Make a standalone program that plays a show when started (for Linux, or with "
        "--target windows a Windows .exe), or with --web one HTML file that plays it in any "
        "web browser");
    cmd->add_option("show", args->show,
                    "A show file or a manifest (default: the built-in show; - reads a show file "
                    "from standard input)")
        ->type_name("SHOW");
    cmd->add_option("-o,--output", args->output,
                    "The program (or with --web the page) to write (- for standard output)")
        ->required()
        ->type_name("FILE");
    cmd->add_flag("--web", args->web,
                  "Write one self-contained HTML page (player, show and all) instead of a program");
    cmd->add_option("--target", args->target,
                    "linux: a Linux program that plays the show (the default; it needs glibc "
                    "and SDL2); windows: a Windows .exe that plays the show when double-clicked")
        ->check(CLI::IsMember({"linux", "windows"}))
        ->type_name("linux|windows");
    cmd->add_option("--text-screen", args->textScreen,
                    "The DOS screen the show starts from (4000-byte screen or ANSI art file)")
        ->type_name("FILE");
    cmd->add_option("--poster", args->posterSeconds,
                    "With --web: the poster shown before the show starts is the picture this "
                    "many seconds into the run (default: the first after the opening "
                    "transition)")
        ->check(CLI::Range(0.0, 3600.0))
        ->type_name("SECONDS");
    cmd->add_flag("--poster-file", args->posterFile,
                  "With --web: also write the poster as FILE.png beside the page FILE.html");
    cmd->add_flag("--element", args->element,
                  "With --web: write one script that defines the <marquee-show src=\"SHOW\"> "
                  "element, which plays shows (from marquee build) on any web page, in place "
                  "of a page");
    cmd->add_flag("--embed-code", args->embedCode,
                  "With --web: also print the HTML that puts the page (an iframe) or the "
                  "element on another page");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        if (args->web && args->target != "linux") {
            throw CLI::ValidationError("--web", "writes a page: it goes with no --target");
        }
        if (!args->web && (args->posterSeconds || args->posterFile)) {
            throw CLI::ValidationError("--poster", "goes with --web: only a page has a poster");
        }
        if (!args->web && (args->element || args->embedCode)) {
            throw CLI::ValidationError(args->element ? "--element" : "--embed-code",
                                       "goes with --web");
        }
        if (args->element && !args->show.empty()) {
            throw CLI::ValidationError("--element",
                                       "plays the show its src names, so it takes none here: "
                                       "make the show file with marquee build");
        }
        if (args->element && (args->posterSeconds || args->posterFile)) {
            throw CLI::ValidationError("--element",
                                       "takes its poster from its poster attribute");
        }
        if (args->posterFile && isStandardStream(args->output)) {
            throw CLI::ValidationError("--poster-file",
                                       "needs the page written to a file (-o FILE), to put "
                                       "FILE.png beside it");
        }
        if (!args->web) {
            refuseBinaryToTerminal({args->output});
        }
        throw CLI::RuntimeError(doPack(*args));
    });
}

}  // namespace marquee::cli
