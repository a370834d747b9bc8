/*
 * Builds the status text of a running export from one snapshot of its counters, adding the share
 * done and the time left only when the end is known.
 */
#include "record/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace marquee {

std::string progressText(const ProgressState& s) {
    char line[200];
    int n = std::snprintf(line, sizeof line, "%s: %llu frames, %.1f s emulated, %.1fx real time",
                          s.label, static_cast<unsigned long long>(s.frames), s.emulatedSeconds,
                          s.wallSeconds > 0 ? s.emulatedSeconds / s.wallSeconds : 0.0);
    // A negative result from snprintf means failure and is taken as length zero, leaving this part
    // of the text empty.
    std::string out(line, static_cast<std::size_t>(std::max(n, 0)));
    if (s.endSeconds && *s.endSeconds > 0) {
        // The clamp holds a run past its end at 100%, and rounding down keeps 100% from showing
        // early: 59.9 of 60 seconds reads 99%.
        const double done = std::clamp(s.emulatedSeconds / *s.endSeconds, 0.0, 1.0);
        n = std::snprintf(line, sizeof line, ", %d%%", static_cast<int>(std::floor(done * 100)));
        out.append(line, static_cast<std::size_t>(std::max(n, 0)));
        // The rest at the speed so far; nothing to go on before any time has passed.
        if (done > 0 && s.wallSeconds > 0) {
            // With a quarter done after 25 seconds, 25 * 0.75 / 0.25 gives 75, shown as 1:15.
            const auto left = static_cast<long long>(std::ceil(s.wallSeconds * (1 - done) / done));
            n = std::snprintf(line, sizeof line, ", %lld:%02lld left", left / 60, left % 60);
            out.append(line, static_cast<std::size_t>(std::max(n, 0)));
        }
    }
    return out;
}

}  // namespace marquee
