// The exit statuses of every marquee command, documented in one table (README, marquee(1)).
#pragma once

namespace marquee::cli {

enum ExitStatus : int {
    kExitOk = 0,         // done; for run and render, the show ran to its end
    kExitFailed = 1,     // the work failed: a file unreadable or unwritable, a show invalid,
                         // an export failed; for check, problems were reported
    kExitUsage = 2,      // the command line is wrong: unknown option, bad value, options that
                         // do not go together
    kExitNoDisplay = 3,  // run: no window can be opened (no display)
};

}  // namespace marquee::cli
