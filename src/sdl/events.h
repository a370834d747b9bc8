// SDL's events as the live session takes them: keys by their USB HID usage (SDL's scancodes
// are those numbers) with the modifiers held, the window lost or closed, a file dropped on it.
#pragma once

#include <SDL.h>

#include "live/host.h"

namespace marquee {

// Hands one event to `input`; events the session has no use for are ignored. A dropped file's
// name stays the caller's to free.
void deliverEvent(const SDL_Event& e, LiveInput& input);

}  // namespace marquee
