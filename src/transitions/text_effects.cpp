#include "transitions/text_effects.h"

namespace marquee {

void noEffect(Show&) {}

// Placeholders until the text effects exist.
void textFadeOut(Show& show) { noEffect(show); }
void fontSlideRight(Show& show) { noEffect(show); }
void fontSlideLeft(Show& show) { noEffect(show); }

}  // namespace marquee
