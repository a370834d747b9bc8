#include "win32/options.h"

#include <charconv>

#include "platform/cost_model.h"

namespace marquee::win32 {

namespace {

bool readNumber(const std::string& text, std::uint64_t low, std::uint64_t high,
                std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end && !text.empty() && value >= low && value <= high;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    PlayerOptions& o = parsed.options;
    bool headlessOnly = false;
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
        const auto takeValue = [&]() -> bool {
            if (!value) {
                if (i + 1 >= args.size()) {
                    parsed.error = name + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            return true;
        };
        const auto number = [&](std::uint64_t low, std::uint64_t high, std::uint64_t& out) {
            if (!takeValue()) {
                return false;
            }
            if (!readNumber(*value, low, high, out)) {
                parsed.error = name + ": " + *value + " is not a whole number from " +
                               std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        std::uint64_t n = 0;
        if (name == "--help" || name == "-h" || name == "/?") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--fullscreen") {
            o.fullscreen = true;
        } else if (name == "--mute") {
            o.mute = true;
        } else if (name == "--volume") {
            if (number(0, 100, n)) {
                o.volume = static_cast<int>(n);
            }
        } else if (name == "--headless") {
            o.headless = true;
        } else if (name == "--frames") {
            headlessOnly = true;
            if (number(1, 100'000'000, n)) {
                o.frames = n;
            }
        } else if (name == "--start-ticks") {
            headlessOnly = true;
            if (number(0, cost::kTicksPerDay - 1, n)) {
                o.startTicks = static_cast<std::uint32_t>(n);
            }
        } else if (name == "--capture") {
            headlessOnly = true;
            if (takeValue()) {
                o.capture = *value;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            parsed.error = a + ": no such option (--help lists them)";
        } else if (o.show.empty()) {
            o.show = a;
        } else {
            parsed.error = a + ": only one show can be played at a time";
        }
    }
    if (parsed.error.empty() && headlessOnly && !o.headless) {
        parsed.error = "--frames, --start-ticks and --capture go with --headless";
    }
    return parsed;
}

std::string usageText(const std::string& name) {
    return "Plays a VGA advertisement show on an emulated PC of the time, in a window with\n"
           "sound, until a key is pressed.\n"
           "\n"
           "Usage: " +
           name +
           " [SHOW] [options]\n"
           "  SHOW               a show file (128474 bytes) instead of this program's own show\n"
           "  --fullscreen       start in fullscreen (Alt+Enter or F11 toggle it)\n"
           "  --volume 0-100     speaker volume (default 50)\n"
           "  --mute             no sound\n"
           "  --headless         no window: run in virtual time as fast as possible\n"
           "    --frames N         type a key at the N-th keyboard query (default 350)\n"
           "    --start-ticks N    BIOS tick count at start (default: the time of day)\n"
           "    --capture FILE     write every refresh the monitor shows (- for standard output)\n"
           "  --version, --help\n"
           "\n"
           "Keys in the window: F11 or Alt+Enter fullscreen, F12 screenshot (marquee-0001.png,\n"
           "... in the current folder); any other key ends the show, as it did on the PC.\n";
}

}  // namespace marquee::win32
