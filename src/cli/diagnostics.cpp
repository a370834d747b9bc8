#include "cli/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace marquee::cli {

void printDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    for (const auto& d : diagnostics) {
        std::fprintf(stderr, "%s\n", d.format().c_str());
    }
}

std::string diagnosticCount(const std::vector<Diagnostic>& diagnostics) {
    const auto errors = std::count_if(diagnostics.begin(), diagnostics.end(),
                                      [](const Diagnostic& d) { return d.error; });
    const auto warnings = static_cast<long>(diagnostics.size()) - errors;
    auto counted = [](long n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string out;
    if (errors > 0) {
        out = counted(errors, "error");
    }
    if (warnings > 0) {
        out += (out.empty() ? "" : ", ") + counted(warnings, "warning");
    }
    return out;
}

bool failsCheck(const std::vector<Diagnostic>& diagnostics, bool strict) {
    return hasErrors(diagnostics) || (strict && !diagnostics.empty());
}

}  // namespace marquee::cli
