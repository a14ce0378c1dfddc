// The store the window keeps ready for its next rewrite, made on a worker thread while the
// window goes on: what each call gets while the worker runs, has finished or is told to stop.
// scripts/ci_threads.sh runs these under ThreadSanitizer.
#include "window/spare_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "files/system_memory.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// Large enough to be prepared on the worker (from a huge page of 2 MiB on), small enough to
// be made quickly.
constexpr std::size_t kPrepared = std::size_t{8} << 20;

bool roomForTheWorker() {
    const auto available = availableMemoryBytes();
    return available && *available >= kPrepared + (std::uint64_t{512} << 20);
}

// Waits for the worker to finish its store; false when it does not within ten seconds (it
// gives up only for want of memory, which the tests rule out first).
bool becomesReady(SpareStore& spare) {
    for (int i = 0; i < 10000 && !spare.ready(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return spare.ready();
}

TEST(SpareStore, APreparedStoreIsTakenOnceWholeAndThenNothingIsHeld) {
    if (!roomForTheWorker()) GTEST_SKIP() << "too little free memory for a spare store";
    SpareStore spare;
    spare.prepare(kPrepared);
    ASSERT_TRUE(becomesReady(spare));
    const std::shared_ptr<PixelStore> store = spare.take();
    ASSERT_NE(store, nullptr);
    EXPECT_GE(store->size(), kPrepared);
    EXPECT_FALSE(spare.ready());
    EXPECT_EQ(spare.take(), nullptr);

    spare.prepare(4096);  // too small to be worth a thread
    EXPECT_FALSE(spare.ready());
    EXPECT_EQ(spare.take(), nullptr);
}

// Every call while the worker may still be writing: a take gets a whole store or none, a kept
// store replaces the one being made, a clear or the end drops it, and a new prepare waits
// for the old worker.
TEST(SpareStore, CallsWhileTheWorkerRunsNeitherWaitForItNorGetAHalfMadeStore) {
    if (!roomForTheWorker()) GTEST_SKIP() << "too little free memory for a spare store";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SpareStore spare;
        spare.prepare(kPrepared);
        const std::shared_ptr<PixelStore> taken = spare.take();
        if (taken) EXPECT_GE(taken->size(), kPrepared);

        spare.prepare(kPrepared);
        const std::shared_ptr<PixelStore> own = PixelStore::allocate(4096);
        spare.keep(own);
        EXPECT_TRUE(spare.ready());
        EXPECT_EQ(spare.take(), own);

        spare.prepare(kPrepared);
        spare.clear();
        EXPECT_EQ(spare.take(), nullptr);

        spare.prepare(kPrepared);
        spare.prepare(kPrepared);
        // The end of the window while the worker writes.
    }
}

}  // namespace
}  // namespace recolor
