#include "cli/ordered_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace recolor::cli {
namespace {

// Task 0 cannot finish before task 2 has, so the reports must wait for it.
TEST(OrderedPool, ReportsInTaskOrderWithinTheWorkerLimit) {
    constexpr std::size_t kTasks = 7;
    constexpr unsigned kWorkers = 3;
    std::atomic<bool> finished[kTasks] = {};
    std::atomic<int> underWay = 0;
    std::atomic<int> mostUnderWay = 0;

    PoolTasks tasks;
    tasks.count = kTasks;
    tasks.run = [&](std::size_t i) -> std::optional<std::string> {
        const int now = ++underWay;
        int most = mostUnderWay.load();
        while (now > most && !mostUnderWay.compare_exchange_weak(most, now)) {
        }
        if (i == 0) {
            while (!finished[2]) std::this_thread::yield();
        }
        if (i == 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --underWay;
        finished[i] = true;
        if (i % 2 == 1) return "failed " + std::to_string(i);
        return std::nullopt;
    };

    std::vector<std::size_t> order;
    std::vector<std::string> failures;
    std::size_t lastFinishedCount = 0;
    PoolReports reports;
    reports.finished = [&](std::size_t i, const std::optional<std::string>& failure) {
        order.push_back(i);
        if (failure) failures.push_back(*failure);
    };
    reports.progress = [&](const PoolProgress& progress) {
        EXPECT_GE(progress.finished, lastFinishedCount);
        EXPECT_EQ(progress.total, kTasks);
        lastFinishedCount = progress.finished;
    };
    runOrdered(tasks, kWorkers, reports);

    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(failures, (std::vector<std::string>{"failed 1", "failed 3", "failed 5"}));
    EXPECT_LE(mostUnderWay.load(), static_cast<int>(kWorkers));
    EXPECT_EQ(lastFinishedCount, kTasks);
}

TEST(OrderedPool, OneWorkerRunsEverythingOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::vector<std::size_t> order;
    PoolTasks tasks;
    tasks.count = 3;
    tasks.run = [&](std::size_t) -> std::optional<std::string> {
        ranOn.push_back(std::this_thread::get_id());
        return std::nullopt;
    };
    PoolReports reports;
    reports.finished = [&](std::size_t i, const std::optional<std::string>&) {
        order.push_back(i);
    };
    runOrdered(tasks, 1, reports);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(std::count(ranOn.begin(), ranOn.end(), caller), 3);
}

}  // namespace
}  // namespace recolor::cli
