/*
 * Writes the diagnostics to standard error in the order given, one per line.
 */
#include "cli/diagnostics.h"

#include <cstdio>

namespace marquee::cli {

void printDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    for (const auto& d : diagnostics) {
        std::fprintf(stderr, "%s\n", d.format().c_str());
    }
}

}  // namespace marquee::cli
