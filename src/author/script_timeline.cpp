#include "author/script_timeline.h"

#include <algorithm>
#include <memory>

#include "author/cp437.h"
#include "author/utf8.h"
#include "scroll/script_reader.h"

namespace marquee {

namespace {

// The phase starts from 0 after each intake and grows by the speed, in 16 bits: it reaches 7
// again at every speed but these two, with which the band takes in nothing more.
bool standsStill(std::uint16_t speed) { return speed == 0 || speed == 0x8000; }

}  // namespace

std::uint32_t waitTicksFor(std::uint16_t centis) {
    const std::uint32_t m = centis >= 65530 ? 0xFFFFu : centis + 6u;
    return static_cast<std::uint16_t>(m * 182u / 1000u);
}

ScriptTimeline followScript(const ShowImage& source, unsigned passes, std::uint64_t maxFrames,
                            bool keep) {
    ScriptTimeline t;
    // The reader and the commands' settings work on an image of their own.
    auto image = std::make_unique<ShowImage>(source);
    unsigned pass = 1;
    bool pieceOpen = false;
    bool atEnd = false;  // the last intake was the end: the next one starts a pass
    std::uint64_t lastIntake = 0;
    if (maxFrames == 0) {
        maxFrames = 1;
    }
    if (keep) {
        t.frames.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(maxFrames, 1u << 16)));
    }
    std::uint64_t waits = 0;
    for (std::uint64_t frame = 1; frame <= maxFrames; ++frame) {
        ScriptTimeline::Frame f;
        if (image->scrollPhase.getSigned() >= 7) {
            if (atEnd) {
                t.passEnds.push_back(frame - 1);
                t.passWaitTicks.push_back(waits);
                waits = 0;
                if (t.passEnds.size() >= passes) {
                    return t;
                }
                ++pass;
                atEnd = false;
            }
            lastIntake = frame;
            // The intake: commands up to the next character to draw, as the show reads them.
            for (;;) {
                const ScriptToken token = readToken(*image);
                if (token.kind == ScriptTokenKind::drawn) {
                    if (keep) {
                        if (!pieceOpen) {
                            t.pieces.push_back({{}, frame, frame, pass});
                            pieceOpen = true;
                        }
                        appendUtf8(t.pieces.back().text, cp437ToUnicode(token.c));
                        t.pieces.back().lastFrame = frame;
                    }
                    break;
                }
                pieceOpen = false;
                if (token.kind == ScriptTokenKind::end) {
                    image->textPos.set(0xFFFF);
                    t.end = token.marker ? PassEnd::marker : PassEnd::areaEnd;
                    atEnd = true;
                    break;
                }
                if (token.kind == ScriptTokenKind::command) {
                    applyCommandSettings(*image, token);
                    if (token.command->id == ScriptCommandId::screenWait) {
                        f.waitTicks += waitTicksFor(token.n[0]);
                    }
                }
            }
            image->scrollPhase.set(0);
        }
        const std::uint16_t speed = image->scrollSpeed.get();
        f.shift = static_cast<std::uint16_t>(std::min<std::size_t>(speed, kBandStride));
        f.left = image->bandLeft.get();
        f.right = image->bandRight.get();
        waits += f.waitTicks;
        if (keep) {
            t.frames.push_back(f);
        }
        if (frame == lastIntake && standsStill(speed)) {
            t.end = PassEnd::never;
            return t;
        }
        image->scrollPhase.set(static_cast<std::uint16_t>(image->scrollPhase.get() + speed));
    }
    return t;
}

std::uint64_t passFrames(const ScriptTimeline& timeline, unsigned passes) {
    if (passes == 0 || timeline.passEnds.size() < passes) {
        return 0;
    }
    return timeline.passEnds[passes - 1];
}

}  // namespace marquee
