// The command line of the players `marquee pack` writes, the Linux and the Windows program
// alike: one table of options, which both hosts parse and print their usage from. A receiver
// starts the program and it plays its show; the options are for the few who start it from a
// prompt, and for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marquee {

enum class PlayerOptionId {
    fullscreen,
    volume,
    mute,
    loop,
    reduceFlashing,
    headless,
    frames,
    startTicks,
    capture,
    about,
    version,
    help,
};

struct PlayerOptionRow {
    PlayerOptionId id;
    const char* name;   // "--mute"
    const char* value;  // the value's name in the usage ("0-100", "N", "FILE"); null for a flag
    std::uint64_t low;  // a number's range; both 0 for a value that is not a number
    std::uint64_t high;
    bool withHeadless;  // only with --headless
    const char* help;
};

// Every option, in the order the usage lists them.
std::span<const PlayerOptionRow> playerOptionTable();

struct PlayerOptions {
    std::string show;  // a show file to play instead of the program's own show
    bool fullscreen = false;
    int volume = 50;
    bool mute = false;
    // Starts the show again whenever it ends, until the window is closed or the show is ended
    // with Esc.
    bool loop = false;
    // Holds back the picture's colours where it would flash (LiveOptions::reduceFlashing).
    bool reduceFlashing = false;
    // Headless: the show in virtual time as fast as the host allows, as `marquee render`
    // runs it, with a key typed so that the frames-th keyboard query sees it.
    bool headless = false;
    std::uint64_t frames = 350;
    std::optional<std::uint32_t> startTicks;
    std::string capture;  // the refresh stream's file, "-" for standard output
    bool about = false;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    PlayerOptions options;
    std::string error;  // empty when the command line is good
};

// `args` without the program's name, as UTF-8.
ParsedOptions parsePlayerOptions(const std::vector<std::string>& args);

// The text of --help, for a program called `name`.
std::string playerUsage(const std::string& name);

// What a mistake in the command line prints: the mistake, then the usage.
std::string playerUsageError(const std::string& name, const std::string& error);

}  // namespace marquee
