// Diagnostics as the commands print them: one `file:line:col: error: message` line each, on
// standard error.
#pragma once

#include <vector>

#include "author/diagnostic.h"

namespace marquee::cli {

void printDiagnostics(const std::vector<Diagnostic>& diagnostics);

}  // namespace marquee::cli
