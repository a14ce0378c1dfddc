#include "cli/ordered_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace recolor::cli {

namespace {

// How long a finished task may wait to be reported while others run.
constexpr std::chrono::milliseconds kReportLatency{20};

// The state the workers and the calling thread share, under one lock.
class SharedState {
  public:
    explicit SharedState(const PoolTasks& tasks)
        : tasks_(tasks), outcomes_(tasks.count), finished_(tasks.count, false) {}

    // Takes the next task; nothing when all are taken.
    std::optional<std::size_t> take() {
        const std::lock_guard lock(mutex_);
        return takeLocked();
    }

    // Records a task's outcome and takes the next task under the same lock. Only the end of
    // the run wakes the reporting thread: it otherwise looks every kReportLatency, since waking
    // it for each of thousands of small files takes a processor from the workers.
    std::optional<std::size_t> finishAndTake(std::size_t task, std::optional<std::string> failure,
                                             bool takeNext = true) {
        std::optional<std::size_t> next;
        bool ended = false;
        {
            const std::lock_guard lock(mutex_);
            outcomes_[task] = std::move(failure);
            finished_[task] = true;
            ++finishedCount_;
            if (takeNext) next = takeLocked();
            ended = finishedCount_ == end();
        }
        if (ended) changed_.notify_all();
        return next;
    }

    // Reports what has newly finished in order, and the progress; waits up to `interval` for
    // something to report. False once every task has been reported.
    bool reportSome(const PoolReports& reports, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, interval, [&] { return reportable(); });
        while (reportable()) {
            const std::size_t task = reported_++;
            const std::optional<std::string> failure = std::move(outcomes_[task]);
            outcomes_[task].reset();
            const PoolProgress progress{finishedCount_, tasks_.count, latestStarted_};
            lock.unlock();
            if (reports.finished) reports.finished(task, failure);
            if (reports.progress) reports.progress(progress);
            lock.lock();
        }
        if (reports.progress && reported_ < end()) {
            const PoolProgress progress{finishedCount_, tasks_.count, latestStarted_};
            lock.unlock();
            reports.progress(progress);
            lock.lock();
        }
        return reported_ < end();
    }

  private:
    std::optional<std::size_t> takeLocked() {
        if (next_ == tasks_.count || stopped()) return std::nullopt;
        latestStarted_ = next_;
        return next_++;
    }
    bool stopped() const { return tasks_.stop != nullptr && tasks_.stop->load(); }
    // The tasks that will be reported: all, or once stopped those already started. Called
    // with the mutex held, which orders it with take().
    std::size_t end() const { return stopped() ? next_ : tasks_.count; }
    bool reportable() const { return reported_ < end() && finished_[reported_]; }

    const PoolTasks& tasks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::string>> outcomes_;
    std::vector<bool> finished_;
    std::size_t next_ = 0;
    std::size_t reported_ = 0;
    std::size_t finishedCount_ = 0;
    std::size_t latestStarted_ = 0;
};

void work(SharedState& state, const PoolTasks& tasks) {
    for (auto task = state.take(); task; task = state.finishAndTake(*task, tasks.run(*task))) {
    }
}

// Starts up to `count` workers; fewer when the system refuses more threads.
std::vector<std::jthread> startWorkers(unsigned count, SharedState& state, const PoolTasks& tasks) {
    std::vector<std::jthread> workers;
    workers.reserve(count);
    try {
        while (workers.size() < count) {
            workers.emplace_back([&state, &tasks] { work(state, tasks); });
        }
    } catch (const std::system_error&) {
    }
    return workers;
}

}  // namespace

void runOrdered(const PoolTasks& tasks, unsigned workers, const PoolReports& reports) {
    SharedState state(tasks);
    const auto wanted =
        static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1u), tasks.count));
    std::vector<std::jthread> threads;
    if (wanted > 1) threads = startWorkers(wanted, state, tasks);
    if (threads.empty()) {
        // Every task done here reports at once: the order is the same, with no thread to wait on.
        while (const auto task = state.take()) {
            state.finishAndTake(*task, tasks.run(*task), false);
            state.reportSome(reports, std::chrono::milliseconds(0));
        }
        return;
    }
    const auto wait = std::min(reports.progressInterval, kReportLatency);
    while (state.reportSome(reports, wait)) {
    }
}

}  // namespace recolor::cli
