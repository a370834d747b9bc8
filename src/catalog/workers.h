// Worker processes for work that is independent item by item: each runs in a process of its
// own, so that a show that makes marquee fail takes only its own item with it, and the memory
// one item needs is given back when the catalog is done with that worker.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace marquee {

struct WorkResult {
    bool ok = false;
    std::string message;  // why not, when not ok
};

// Runs work(i) for every i below `count` on `jobs` worker processes forked from this one (which
// must have no other threads then), and done(i, result) here as each one ends, in the order
// they end. A worker that dies is replaced, its item reported failed.
void runInWorkers(std::size_t count, unsigned jobs,
                  const std::function<WorkResult(std::size_t)>& work,
                  const std::function<void(std::size_t, const WorkResult&)>& done);

// The largest peak resident memory of the workers that have ended, in bytes.
std::size_t largestWorkerBytes();

}  // namespace marquee
