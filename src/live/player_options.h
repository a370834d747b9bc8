// The Windows player's command line. A user double-clicks the program and it plays its show;
// the options are for the few who start it from a prompt, and for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marquee::win32 {

struct PlayerOptions {
    std::string show;  // a show file to play instead of the program's own show
    bool fullscreen = false;
    int volume = 50;
    bool mute = false;
    // Headless: the show in virtual time as fast as the host allows, as `marquee render`
    // runs it, with a key typed so that the frames-th keyboard query sees it.
    bool headless = false;
    std::uint64_t frames = 350;
    std::optional<std::uint32_t> startTicks;
    std::string capture;  // the refresh stream's file, "-" for standard output
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    PlayerOptions options;
    std::string error;  // empty when the command line is good
};

// `args` without the program's name, as UTF-8.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// The text of --help, for a program called `name`.
std::string usageText(const std::string& name);

}  // namespace marquee::win32
