// What an interrupted command leaves behind: nothing. Temporary output files and helper
// processes are registered here while they exist; on SIGINT, SIGTERM or SIGHUP the handler
// stops the helpers, removes the files and ends the process with the signal's own status.
//
// The registry is process-wide by necessity (a signal handler can reach nothing else), holds
// fixed-size slots and is touched by the handler only through async-signal-safe calls.
#pragma once

#include <sys/types.h>

namespace marquee {

// Installs the handlers; commands that write files call it once before they start.
void installInterruptCleanup();

// Registers a temporary file; returns a slot for unregistering, or -1 when the registry is
// full or the path too long (the file is then only removed by the normal paths).
int registerTemporaryFile(const char* path);
void unregisterTemporaryFile(int slot);

// A helper process that must not outlive an interrupted command.
int registerChildProcess(pid_t pid);
void unregisterChildProcess(int slot);

}  // namespace marquee
