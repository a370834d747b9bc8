// The text `marquee --version` prints: the version and the commit the program was built from.
#pragma once

namespace marquee {

// Generated at build time (cmake/Version.cmake).
extern const char kVersionText[];

}  // namespace marquee
