// The "about" text of each packed output: marquee's copyright and licence, every third-party
// part the output carries with its licence, and the licences in full. Made at configure time
// from LICENSE and dist/notices (cmake/About.cmake); each player links only its own.
#pragma once

namespace marquee {

// What `--version` says after the version, in every program.
inline constexpr const char* kCopyrightNotice =
    "Copyright (c) 2027 the marquee developers.\n"
    "marquee is free software under the MIT licence: you may use, copy, change and pass it on,\n"
    "keeping this notice. It comes with no warranty.";

// `--about` of the Linux player.
extern const char kLinuxPlayerAbout[];
// `--about` of the Windows player.
extern const char kWindowsPlayerAbout[];
// The web page's "About" disclosure.
extern const char kWebPageAbout[];

}  // namespace marquee
