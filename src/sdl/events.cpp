/*
 * Turns one SDL event at a time into a call on the session's LiveInput. It keeps no state, so
 * input reaches the session in the order the caller polls it.
 */
#include "sdl/events.h"

namespace marquee {

void deliverEvent(const SDL_Event& e, LiveInput& input) {
    switch (e.type) {
        case SDL_QUIT: input.close(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                input.close();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                input.redraw();
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            KeyModifiers mods;
            // The shift, ctrl and alt masks each join the left and right key, so either one held
            // sets the flag.
            mods.shift = (k.mod & KMOD_SHIFT) != 0;
            mods.ctrl = (k.mod & KMOD_CTRL) != 0;
            mods.alt = (k.mod & KMOD_ALT) != 0;
            mods.capsLock = (k.mod & KMOD_CAPS) != 0;
            mods.numLock = (k.mod & KMOD_NUM) != 0;
            input.key(k.scancode, mods);
            break;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                input.fileDropped(e.drop.file);
            }
            break;
        default: break;
    }
}

}  // namespace marquee
