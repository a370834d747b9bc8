// The script followed frame by frame as the band takes it in, without running the show: which
// frame takes in which character, how far the band moves each frame and between which columns
// it draws, and where each pass of the script ends. What `info` says of a pass, `render
// --pass` renders and the captions are timed by; a test holds it to the running show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/show_image.h"

namespace marquee {

// More frames than any pass can take: 7000 characters at the slowest speed, 7 frames each.
inline constexpr std::uint64_t kMaxPassFrames = 7001 * 7 + 1;

// How a pass of the script ends: at the end marker, at the end of the script's area (the show
// starts again from its first byte either way), or never (the band stands still, so no
// further character is ever taken in).
enum class PassEnd : std::uint8_t { marker, areaEnd, never };

struct ScriptTimeline {
    // One show frame, from the first.
    struct Frame {
        std::uint16_t shift = 0;  // columns the band moves left
        std::uint16_t left = 0;   // bandLeft and bandRight as the frame draws with them
        std::uint16_t right = 0;
        std::uint32_t waitTicks = 0;  // timer ticks the frame's [Sw] commands wait for
    };
    std::vector<Frame> frames;

    // A piece of the script's text: the characters drawn between two commands (or the
    // script's start or end), as Unicode.
    struct Piece {
        std::string text;          // UTF-8
        std::uint64_t firstFrame;  // the frames that take in its first and last character
        std::uint64_t lastFrame;
        unsigned pass = 1;
    };
    std::vector<Piece> pieces;

    // The number of frames through the end of each pass, in order; the passes that ended
    // within the frames followed.
    std::vector<std::uint64_t> passEnds;
    // The timer ticks the [Sw] waits of each of those passes take.
    std::vector<std::uint64_t> passWaitTicks;
    PassEnd end = PassEnd::marker;
};

// Follows the script for `passes` passes or `maxFrames` frames, whichever comes first (at
// least one frame). Without `keep`, only the passes are counted: no frames, no pieces, so that
// a count of many passes takes no memory.
ScriptTimeline followScript(const ShowImage& image, unsigned passes, std::uint64_t maxFrames,
                            bool keep = true);

// The frames of the first `passes` passes, or nothing when they do not end within maxFrames.
std::uint64_t passFrames(const ScriptTimeline& timeline, unsigned passes);

// The timer ticks that [Sw] with `centis` waits for, as the show counts them.
std::uint32_t waitTicksFor(std::uint16_t centis);

}  // namespace marquee
