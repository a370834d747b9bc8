#include "catalog/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/interrupt_cleanup.h"

namespace marquee {

namespace {

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Worker {
    pid_t pid = -1;
    int tasks = -1;    // we write item numbers here
    int results = -1;  // and read what became of them here
    int slot = -1;     // in the interrupt cleanup's list of children
    std::int64_t item = -1;
};

// The worker's side: an item number in, its result out, until the task pipe closes.
[[noreturn]] void serve(int tasks, int results, const std::function<WorkResult(std::size_t)>& work) {
    for (;;) {
        std::uint64_t item = 0;
        if (!readAll(tasks, &item, sizeof item)) {
            _exit(0);
        }
        const WorkResult r = work(static_cast<std::size_t>(item));
        const std::uint8_t ok = r.ok ? 1 : 0;
        const std::uint32_t size = static_cast<std::uint32_t>(r.message.size());
        if (!writeAll(results, &ok, 1) || !writeAll(results, &size, sizeof size) ||
            !writeAll(results, r.message.data(), size)) {
            _exit(1);
        }
    }
}

bool start(Worker& w, const std::function<WorkResult(std::size_t)>& work,
           const std::vector<Worker>& others) {
    int down[2];
    int up[2];
    if (pipe2(down, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(down[0]);
        close(down[1]);
        close(up[0]);
        close(up[1]);
        return false;
    }
    if (pid == 0) {
        close(down[1]);
        close(up[0]);
        // The other workers' pipes are theirs: holding them open would hide their ends.
        for (const Worker& o : others) {
            if (o.pid > 0) {
                close(o.tasks);
                close(o.results);
            }
        }
        serve(down[0], up[1], work);
    }
    close(down[0]);
    close(up[1]);
    w.pid = pid;
    w.tasks = down[1];
    w.results = up[0];
    w.item = -1;
    w.slot = registerChildProcess(pid);
    return true;
}

std::string endedHow(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("marquee stopped on it (") + strsignal(WTERMSIG(status)) + ")";
    }
    return "marquee stopped on it (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

void stop(Worker& w, int& status) {
    close(w.tasks);
    close(w.results);
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    unregisterChildProcess(w.slot);
    w.pid = -1;
}

}  // namespace

void runInWorkers(std::size_t count, unsigned jobs,
                  const std::function<WorkResult(std::size_t)>& work,
                  const std::function<void(std::size_t, const WorkResult&)>& done) {
    if (count == 0) {
        return;
    }
    // A worker whose parent has gone writes into a closed pipe: that ends it, quietly.
    signal(SIGPIPE, SIG_IGN);
    std::vector<Worker> workers(std::min<std::size_t>(jobs == 0 ? 1 : jobs, count));
    std::size_t next = 0;
    std::size_t finished = 0;
    const auto give = [&](Worker& w) {
        if (next >= count) {
            return;
        }
        const std::uint64_t item = next;
        if (writeAll(w.tasks, &item, sizeof item)) {
            w.item = static_cast<std::int64_t>(next++);
        }
    };
    for (Worker& w : workers) {
        if (!start(w, work, workers)) {
            break;
        }
        give(w);
    }
    if (workers.front().pid < 0) {
        // No process could be made: the work is done here, one item after another.
        for (; next < count; ++next) {
            done(next, work(next));
        }
        return;
    }
    std::vector<pollfd> fds;
    while (finished < count) {
        fds.clear();
        for (const Worker& w : workers) {
            if (w.pid > 0 && w.item >= 0) {
                fds.push_back({w.results, POLLIN, 0});
            }
        }
        if (fds.empty()) {
            // Every worker is gone and none could be started again.
            for (; next < count; ++next, ++finished) {
                done(next, {false, "no worker process could be started"});
            }
            break;
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (Worker& w : workers) {
            if (w.pid <= 0 || w.item < 0) {
                continue;
            }
            const auto it = std::find_if(fds.begin(), fds.end(),
                                         [&](const pollfd& p) { return p.fd == w.results; });
            if (it == fds.end() || it->revents == 0) {
                continue;
            }
            WorkResult r;
            std::uint8_t ok = 0;
            std::uint32_t size = 0;
            bool alive = readAll(w.results, &ok, 1) && readAll(w.results, &size, sizeof size) &&
                         size <= (1u << 20);
            if (alive) {
                r.message.resize(size);
                alive = readAll(w.results, r.message.data(), size);
            }
            const auto item = static_cast<std::size_t>(w.item);
            w.item = -1;
            ++finished;
            if (alive) {
                r.ok = ok != 0;
                done(item, r);
                give(w);
                continue;
            }
            int status = 0;
            stop(w, status);
            done(item, {false, endedHow(status)});
            if (next < count && start(w, work, workers)) {
                give(w);
            }
        }
    }
    for (Worker& w : workers) {
        if (w.pid > 0) {
            int status = 0;
            stop(w, status);
        }
    }
}

std::size_t largestWorkerBytes() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<std::size_t>(u.ru_maxrss) * 1024;
}

}  // namespace marquee
