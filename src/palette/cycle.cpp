#include "palette/cycle.h"

namespace marquee {

// Placeholder until the cycle channels exist: the pass keeps only its retrace wait.
void cyclePalettes(Show& show) { show.platform.waitRetrace(); }
void rotateDown(Show&, unsigned) {}
void rotateUp(Show&, unsigned) {}

}  // namespace marquee
