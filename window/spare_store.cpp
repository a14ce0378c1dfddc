#include "window/spare_store.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "files/system_memory.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// Below a huge page a store comes from the heap or from the kept mappings, and its first
// writes cost too little to be worth a thread.
constexpr std::size_t kSmallestPrepared = std::size_t{1} << 21;
// The worker looks for a cancellation this often, so that a store nobody wants any more is
// given back within a fraction of a millisecond.
constexpr std::size_t kChunkBytes = std::size_t{1} << 21;
constexpr std::size_t kPageBytes = 4096;
// Left to everything else when judging whether a second picture fits.
constexpr std::uint64_t kHeadroomBytes = std::uint64_t{256} << 20;

// Whether the system can give `size` bytes more and still keep some to spare. Writing every
// page of a store the system has not got would not fail: it would wake the out-of-memory
// killer, so a large picture must be judged before, from what the kernel says is available.
bool systemHasRoomFor(std::size_t size) {
    const std::optional<std::uint64_t> available = availableMemoryBytes();
    if (!available) return false;  // unknown: better a slow first click than a killed program
    return *available >= static_cast<std::uint64_t>(size) + kHeadroomBytes;
}

}  // namespace

struct SpareStore::Job {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::shared_ptr<PixelStore> made;  // under mutex, once every page is written
};

void SpareStore::makeStore(const std::shared_ptr<Job>& job, std::size_t size) {
    if (!systemHasRoomFor(size)) return;
    std::shared_ptr<PixelStore> store;
    try {
        store = PixelStore::allocate(size);
    } catch (...) {
        return;  // nothing prepared; the rewrite will make its own store and report the error
    }
    std::uint8_t* bytes = store->data();
    for (std::size_t chunk = 0; chunk < size; chunk += kChunkBytes) {
        if (job->cancelled.load(std::memory_order_relaxed)) return;
        const std::size_t end = std::min(size, chunk + kChunkBytes);
        for (std::size_t page = chunk; page < end; page += kPageBytes) bytes[page] = 0;
    }
    const std::lock_guard lock(job->mutex);
    if (!job->cancelled.load(std::memory_order_relaxed)) job->made = std::move(store);
}

SpareStore::~SpareStore() { stopWorker(true); }

void SpareStore::keep(std::shared_ptr<PixelStore> store) {
    if (!store) return;
    stopWorker(false);
    kept_ = std::move(store);
}

void SpareStore::prepare(std::size_t size) {
    kept_.reset();
    stopWorker(true);
    if (size < kSmallestPrepared) return;
    try {
        auto job = std::make_shared<Job>();
        worker_ = std::thread([job, size] { makeStore(job, size); });
        job_ = std::move(job);
    } catch (...) {
        // No thread or no memory for one: nothing is prepared, and that is no error.
    }
}

std::shared_ptr<PixelStore> SpareStore::take() {
    if (job_) {
        const std::lock_guard lock(job_->mutex);
        if (job_->made) kept_ = std::move(job_->made);
    }
    stopWorker(false);
    return std::move(kept_);
}

bool SpareStore::ready() {
    if (kept_) return true;
    if (!job_) return false;
    const std::lock_guard lock(job_->mutex);
    return job_->made != nullptr;
}

// Tells the worker its store is not wanted; joins it only when asked, as a prepare or the end
// of the window may wait the fraction of a millisecond it takes to notice, and a click may not.
void SpareStore::stopWorker(bool wait) {
    if (job_) {
        const std::lock_guard lock(job_->mutex);
        job_->cancelled.store(true, std::memory_order_relaxed);
        job_->made.reset();
    }
    job_.reset();
    if (wait && worker_.joinable()) worker_.join();
}

}  // namespace recolor
