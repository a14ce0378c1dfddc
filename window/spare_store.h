#pragma once

#include <cstddef>
#include <memory>
#include <thread>

namespace recolor {

class PixelStore;

// One pixel store held back for the next rewrite of a picture whose store is shared, so that
// the rewrite writes into pages that are already in memory: a new store of a large picture
// has every page faulted in on first write, which takes longer than the pass itself. The store
// is either one a picture let go of, or one made on a worker thread that writes every page of
// it while the user has not yet clicked. The window never waits for that thread.
class SpareStore {
  public:
    SpareStore() = default;
    ~SpareStore();
    SpareStore(const SpareStore&) = delete;
    SpareStore& operator=(const SpareStore&) = delete;

    // Holds `store` back in place of whatever was held or being made; a null store changes
    // nothing.
    void keep(std::shared_ptr<PixelStore> store);

    // Drops whatever was held and starts making a store of `size` bytes on the worker thread.
    // Nothing is made for a store small enough that its pages cost little, nor when the system
    // has not got the memory for a second picture of this size: a store that cannot be made is
    // no error, the next rewrite then makes its own as before.
    void prepare(std::size_t size);

    // The store held back, or null when there is none or it is still being made. Nothing is
    // held afterwards: a store still being made is dropped, so that it never adds to the
    // pictures the window holds.
    std::shared_ptr<PixelStore> take();

    // Drops whatever was held or being made.
    void clear() { take(); }

    // Whether a store is ready to be taken (for tests).
    bool ready();

  private:
    struct Job;  // shared with the worker thread
    static void makeStore(const std::shared_ptr<Job>& job, std::size_t size);
    void stopWorker(bool wait);

    std::shared_ptr<PixelStore> kept_;
    std::shared_ptr<Job> job_;
    std::thread worker_;
};

}  // namespace recolor
