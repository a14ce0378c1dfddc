#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace recolor::cli {

// Runs a reading on a thread of its own until joined, telling `gate` (a RowHandoff or
// BandedRows) how it ended; the reading gives up at its next row once the writing has failed
// and the thread is left.
template <typename Gate>
class ReadingThread {
  public:
    ReadingThread(Gate& gate, std::function<void()> read)
        : gate_(gate), thread_([this, read = std::move(read)] {
              try {
                  read();
              } catch (...) {
                  failure_ = std::current_exception();
              }
              gate_.end(failure_);
          }) {}
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    ~ReadingThread() {
        gate_.giveUp();
        join();
    }

    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // After join(): the reading's own failure rethrown, if it failed.
    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    Gate& gate_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace recolor::cli
