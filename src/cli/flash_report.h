// The flash check as `check` and `build` report it: one warning for each stretch of the show
// that flashes beyond the thresholds, with its time, its area and what was making it.
#pragma once

#include <string>
#include <vector>

#include "author/diagnostic.h"
#include "author/manifest.h"
#include "layout/show_image.h"
#include "platform/emulated_pc.h"

namespace marquee::cli {

// Runs `image` (from `file`, built as `built` when it is a manifest's show) for one pass from
// the DOS screen in `machine`.
std::vector<Diagnostic> flashDiagnostics(const ShowImage& image, const std::string& file,
                                         const BuildResult* built, const MachineSettings& machine);

}  // namespace marquee::cli
