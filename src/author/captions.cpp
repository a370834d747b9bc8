#include "author/captions.h"

#include <algorithm>
#include <cstdio>

namespace marquee {

std::vector<Caption> captionsOf(const ScriptTimeline& t) {
    // The band's total shift after each frame: a character taken in at frame f has its left
    // column at 320 - (moved[g] - moved[f - 1]) after frame g.
    std::vector<std::int64_t> moved(t.frames.size() + 1, 0);
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
        moved[i + 1] = moved[i] + t.frames[i].shift;
    }
    const auto width = static_cast<std::int64_t>(kScreenWidth);
    std::vector<Caption> out;
    for (const ScriptTimeline::Piece& p : t.pieces) {
        const auto first = p.text.find_first_not_of(' ');
        if (first == std::string::npos) {
            continue;
        }
        Caption c{p.text.substr(first, p.text.find_last_not_of(' ') - first + 1), 0, 0};
        for (std::uint64_t g = p.firstFrame; g <= t.frames.size(); ++g) {
            const ScriptTimeline::Frame& f = t.frames[g - 1];
            const std::int64_t left = width - (moved[g] - moved[p.firstFrame - 1]);
            const std::int64_t right =
                g >= p.lastFrame ? width - (moved[g] - moved[p.lastFrame - 1]) + 8 : width;
            const std::int64_t clipRight = std::min<std::int64_t>(f.right, width);
            const bool shown = left < clipRight && right > f.left && left < right;
            // A clip column that moves in may hide text for a while: the cue lasts from the
            // first frame that shows some of it to the last.
            if (shown) {
                if (c.firstFrame == 0) {
                    c.firstFrame = g;
                }
                c.endFrame = g + 1;
            }
            if (right <= 0 && g >= p.lastFrame) {
                break;  // gone past the left edge: it cannot come back
            }
        }
        if (c.firstFrame != 0) {
            if (c.endFrame > t.frames.size()) {
                c.endFrame = 0;  // in view at the last frame followed
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

namespace {

std::string timestamp(double seconds) {
    const auto ms = static_cast<long long>(seconds * 1000.0 + 0.5);
    char b[32];
    std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms / 60'000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return b;
}

}  // namespace

std::string webVtt(std::span<const Caption> captions, std::span<const double> frameSeconds,
                   double startSeconds, double endSeconds) {
    std::string out = "WEBVTT\n";
    auto at = [&](std::uint64_t frame) {
        return frame == 0 || frame > frameSeconds.size() ? endSeconds : frameSeconds[frame - 1];
    };
    for (const Caption& c : captions) {
        if (c.firstFrame > frameSeconds.size()) {
            continue;
        }
        const double from = std::max(at(c.firstFrame), startSeconds) - startSeconds;
        const double to = std::min(at(c.endFrame), endSeconds) - startSeconds;
        if (to <= from) {
            continue;
        }
        // A cue's text may not hold "-->" or a blank line; the script has no line breaks.
        std::string text = c.text;
        for (std::size_t p; (p = text.find("-->")) != std::string::npos;) {
            text.replace(p, 3, "->");
        }
        std::string escaped;
        for (const char ch : text) {
            escaped += ch == '&'   ? "&amp;"
                       : ch == '<' ? "&lt;"
                       : ch == '>' ? "&gt;"
                                   : std::string(1, ch);
        }
        text = std::move(escaped);
        out += "\n" + timestamp(from) + " --> " + timestamp(to) + "\n" + text + "\n";
    }
    return out;
}

}  // namespace marquee
