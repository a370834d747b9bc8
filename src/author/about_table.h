// The [about] table as the manifest reader meets it.
#pragma once

#include <toml++/toml.h>

#include "author/about.h"

namespace marquee {

// Reads an [about] table: strings under the keys of kAboutKeys; anything else is an error in
// `out`, placed in `file`.
About readAboutTable(const toml::node& node, const std::string& file, std::vector<Diagnostic>& out);

}  // namespace marquee
