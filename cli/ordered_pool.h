#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace recolor::cli {

// What an ordered pool has done so far.
struct PoolProgress {
    std::size_t finished = 0;  // in any order
    std::size_t total = 0;
    std::size_t latestStarted = 0;  // index of the task a worker took last
};

struct PoolTasks {
    std::size_t count = 0;
    // Task `i`'s work, on a worker thread: nothing, or the message it failed with.
    std::function<std::optional<std::string>(std::size_t i)> run;
    // Once this is set, no further task starts; those under way finish and are reported, and
    // the run ends there.
    const std::atomic<bool>* stop = nullptr;
};

struct PoolReports {
    // On the calling thread, for each task in index order, once it and all before it have
    // finished: within a few tens of milliseconds, or at once with one worker.
    std::function<void(std::size_t i, const std::optional<std::string>& failure)> finished;
    // On the calling thread after each report and at least every `progressInterval`.
    std::function<void(const PoolProgress&)> progress;
    std::chrono::milliseconds progressInterval{100};
};

// Runs every task on up to `workers` threads, each taking the next task in index order when
// it is free, so that at most `workers` tasks are under way at any moment, until `stop`. With one
// worker, or when no thread can be started, the tasks run on the calling thread.
void runOrdered(const PoolTasks& tasks, unsigned workers, const PoolReports& reports);

}  // namespace recolor::cli
