#include "transitions/transitions.h"

namespace marquee {

void cutIn(Show& show) {
    show.platform.screenOff();
    show.platform.writeVideoMemory(0, show.image.picturePixels, sizeof show.image.picturePixels);
    show.platform.screenOn();
}

// Placeholders until the other transitions exist: each cuts the picture in.
void wipeUp(Show& show) { cutIn(show); }
void wipeDown(Show& show) { cutIn(show); }
void wipeLeft(Show& show) { cutIn(show); }
void wipeRight(Show& show) { cutIn(show); }
void closeRows(Show& show) { cutIn(show); }
void openRows(Show& show) { cutIn(show); }
void closeColumns(Show& show) { cutIn(show); }
void openColumns(Show& show) { cutIn(show); }
void fadeIn(Show& show) { cutIn(show); }
void fadeOutLive(Show& show) { cutIn(show); }

}  // namespace marquee
