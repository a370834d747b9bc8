#include "live/player_options.h"

#include <algorithm>
#include <charconv>

#include "platform/cost_model.h"

namespace marquee {

namespace {

using Id = PlayerOptionId;

constexpr PlayerOptionRow kOptions[] = {
    {Id::fullscreen, "--fullscreen", nullptr, 0, 0, false,
     "start in fullscreen (Alt+Enter or F11 toggle it)"},
    {Id::volume, "--volume", "0-100", 0, 100, false, "speaker volume (default 50)"},
    {Id::mute, "--mute", nullptr, 0, 0, false, "no sound"},
    {Id::loop, "--loop", nullptr, 0, 0, false,
     "play the show again whenever it ends; Esc or closing the window stops"},
    {Id::reduceFlashing, "--reduce-flashing", nullptr, 0, 0, false,
     "hold back colours that would flash more than three times a second over a large area "
     "(off by default: it changes what the show shows)"},
    {Id::headless, "--headless", nullptr, 0, 0, false,
     "no window: run in virtual time as fast as possible (for tests)"},
    {Id::frames, "--frames", "N", 1, 100'000'000, true,
     "type a key at the N-th keyboard query (default 350)"},
    {Id::startTicks, "--start-ticks", "N", 0, cost::kTicksPerDay - 1, true,
     "BIOS tick count at start (default: the time of day)"},
    {Id::capture, "--capture", "FILE", 0, 0, true,
     "write every refresh the monitor shows (- for standard output)"},
    {Id::about, "--about", nullptr, 0, 0, false, "what this program is made of, and the licences"},
    {Id::version, "--version", nullptr, 0, 0, false, "the version and the copyright"},
    {Id::help, "--help", nullptr, 0, 0, false, "this text"},
};

bool readNumber(const std::string& text, std::uint64_t low, std::uint64_t high,
                std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end && !text.empty() && value >= low && value <= high;
}

const PlayerOptionRow* find(const std::string& name) {
    // Help as a prompt of either system asks for it.
    const std::string wanted = name == "-h" || name == "/?" ? "--help" : name;
    for (const PlayerOptionRow& row : kOptions) {
        if (wanted == row.name) {
            return &row;
        }
    }
    return nullptr;
}

void apply(const PlayerOptionRow& row, const std::string& value, std::uint64_t n,
           PlayerOptions& o) {
    switch (row.id) {
        case Id::fullscreen: o.fullscreen = true; break;
        case Id::volume: o.volume = static_cast<int>(n); break;
        case Id::mute: o.mute = true; break;
        case Id::loop: o.loop = true; break;
        case Id::reduceFlashing: o.reduceFlashing = true; break;
        case Id::headless: o.headless = true; break;
        case Id::frames: o.frames = n; break;
        case Id::startTicks: o.startTicks = static_cast<std::uint32_t>(n); break;
        case Id::capture: o.capture = value; break;
        case Id::about: o.about = true; break;
        case Id::version: o.version = true; break;
        case Id::help: o.help = true; break;
    }
}

}  // namespace

std::span<const PlayerOptionRow> playerOptionTable() { return kOptions; }

ParsedOptions parsePlayerOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    PlayerOptions& o = parsed.options;
    const PlayerOptionRow* needsHeadless = nullptr;
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& a = args[i];
        // An option with a value: "--name value" or "--name=value".
        std::string name = a;
        std::optional<std::string> value;
        if (a.rfind("--", 0) == 0) {
            if (const auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            }
        }
        const PlayerOptionRow* row = find(name);
        if (!row) {
            if (a.size() > 1 && a[0] == '-') {
                parsed.error = a + ": no such option";
            } else if (o.show.empty()) {
                o.show = a;
            } else {
                parsed.error = a + ": only one show can be played at a time";
            }
            continue;
        }
        if (!row->value && value) {
            parsed.error = name + " takes no value";
            continue;
        }
        std::uint64_t n = 0;
        if (row->value) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    parsed.error = name + " needs a value";
                    continue;
                }
                value = args[++i];
            }
            if (row->high != 0 && !readNumber(*value, row->low, row->high, n)) {
                parsed.error = name + ": " + *value + " is not a whole number from " +
                               std::to_string(row->low) + " to " + std::to_string(row->high);
                continue;
            }
        }
        if (row->withHeadless) {
            needsHeadless = row;
        }
        apply(*row, value.value_or(""), n, o);
    }
    if (parsed.error.empty() && needsHeadless && !o.headless) {
        parsed.error = std::string(needsHeadless->name) + " goes with --headless";
    }
    return parsed;
}

std::string playerUsage(const std::string& name) {
    std::string text =
        "Plays a VGA advertisement show on an emulated PC of the time, in a window with\n"
        "sound, until a key is pressed.\n"
        "\n"
        "Usage: " +
        name +
        " [SHOW] [options]\n"
        "  SHOW               a show file (128474 bytes) instead of this program's own show\n";
    for (const PlayerOptionRow& row : kOptions) {
        std::string left = std::string(row.withHeadless ? "    " : "  ") + row.name;
        if (row.value) {
            left += std::string(" ") + row.value;
        }
        left.resize(std::max<std::size_t>(left.size() + 1, 21), ' ');
        text += left + row.help + "\n";
    }
    text +=
        "\n"
        "Keys in the window: F11 or Alt+Enter fullscreen, F12 screenshot (marquee-0001.png,\n"
        "... in the current folder); any other key ends the show, as it did on the PC.\n";
    return text;
}

std::string playerUsageError(const std::string& name, const std::string& error) {
    return name + ": " + error + "\n\n" + playerUsage(name);
}

}  // namespace marquee
