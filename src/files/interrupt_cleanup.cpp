#include "files/interrupt_cleanup.h"

#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace marquee {

namespace {

enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

// `path` counts only while `state` is kReady: the handler passes over a slot still being filled,
// so it cannot unlink a half-copied name.
struct FileSlot {
    std::atomic<int> state{kFree};
    char path[4096];
};

// A render holds a few outputs at a time (GIF, MP4 and its sound, WAV, one PNG).
FileSlot fileSlots[16];
std::atomic<pid_t> childSlots[4];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onInterrupt(int signal) {
    const int savedErrno = errno;
    for (auto& child : childSlots) {
        const pid_t pid = child.exchange(0);
        // 0 marks a free slot, and kill with pid 0 would signal the whole process group.
        if (pid > 0) {
            // Killed and reaped before the files go, so it cannot create one afterwards.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    for (auto& slot : fileSlots) {
        if (slot.state.load() == kReady) {
            unlink(slot.path);
        }
    }
    errno = savedErrno;
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending until the handler
    // returns; the default action then ends the process.
    raise(signal);
}

}  // namespace

void installInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) {
        sigaddset(&action.sa_mask, s);
    }
    for (int s : kSignals) {
        sigaction(s, &action, nullptr);
    }
}

int registerTemporaryFile(const char* path) {
    const std::size_t length = std::strlen(path);
    // The terminator needs a byte too: 4095 characters fit, 4096 do not.
    if (length >= sizeof FileSlot::path) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(fileSlots)); ++i) {
        int expected = kFree;
        if (fileSlots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(fileSlots[i].path, path, length + 1);
            fileSlots[i].state.store(kReady);
            return i;
        }
    }
    return -1;
}

void unregisterTemporaryFile(int slot) {
    if (slot >= 0 && slot < static_cast<int>(std::size(fileSlots))) {
        fileSlots[slot].state.store(kFree);
    }
}

int registerChildProcess(pid_t pid) {
    for (int i = 0; i < static_cast<int>(std::size(childSlots)); ++i) {
        pid_t expected = 0;
        if (childSlots[i].compare_exchange_strong(expected, pid)) {
            return i;
        }
    }
    return -1;
}

void unregisterChildProcess(int slot) {
    if (slot >= 0 && slot < static_cast<int>(std::size(childSlots))) {
        childSlots[slot].store(0);
    }
}

}  // namespace marquee
