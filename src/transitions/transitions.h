// The picture transitions that open and close the show.
#pragma once

#include "show/context.h"

namespace marquee {

void cutIn(Show& show);
void wipeUp(Show& show);
void wipeDown(Show& show);
void wipeLeft(Show& show);
void wipeRight(Show& show);
void closeRows(Show& show);
void openRows(Show& show);
void closeColumns(Show& show);
void openColumns(Show& show);
void fadeIn(Show& show);
void fadeOutLive(Show& show);

}  // namespace marquee
