// Diagnostics as the commands print them: one `file:line:col: error: message` line each, on
// standard error.
#pragma once

#include <string>
#include <vector>

#include "author/diagnostic.h"

namespace marquee::cli {

void printDiagnostics(const std::vector<Diagnostic>& diagnostics);

// "2 errors, 1 warning", "1 warning"; empty when there are none.
std::string diagnosticCount(const std::vector<Diagnostic>& diagnostics);

// Whether the diagnostics fail the command: any error, or with `strict` any warning.
bool failsCheck(const std::vector<Diagnostic>& diagnostics, bool strict);

}  // namespace marquee::cli
