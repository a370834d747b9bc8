// The show sequence: from the DOS text screen to the show and back, the frame, the dispatch
// tables and the centisecond delay.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scroll/script_commands.h"
#include "show/context.h"

namespace marquee {

// Moments of the sequence that a recorder or a test may want to see. The show itself does not
// depend on anyone listening.
class ShowObserver {
public:
    virtual ~ShowObserver() = default;
    // The opening transition has returned.
    virtual void onOpened() {}
    // Show frame `number` (from 1) of the frame loop has been presented.
    virtual void onFrame(std::uint64_t number) { (void)number; }
    // The closing transition has returned.
    virtual void onClosed() {}
    // The script has run a command, with these numbers.
    virtual void onScriptCommand(const ScriptCommand& command,
                                 std::span<const std::uint16_t> numbers) {
        (void)command;
        (void)numbers;
    }
};

using ShowOperation = void (*)(Show&);

// The program's entry: the whole sequence, ending with exitProgram(0).
void runShow(Show& show);

void runTextEffect(Show& show, int index);
void runTransition(Show& show, int index);
void loadPicturePalette(Show& show);
void clearPicture(Show& show, int index);
// One frame: cyclePalettes, stepScroller, bounceBand, presentBand.
void showFrame(Show& show);
// Waits for ticks worked out from n hundredths of a second.
void delayCentis(Show& show, std::uint16_t n);

extern const std::array<ShowOperation, kTextEffects> textEffects;
extern const std::array<ShowOperation, kTransitions> transitions;

}  // namespace marquee
