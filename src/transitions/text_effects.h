// The effects on the DOS text screen before the show.
#pragma once

#include "show/context.h"

namespace marquee {

void noEffect(Show& show);
void textFadeOut(Show& show);
void fontSlideRight(Show& show);
void fontSlideLeft(Show& show);

}  // namespace marquee
