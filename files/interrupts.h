#pragma once

#include <atomic>
#include <memory>
#include <optional>

namespace recolor {

// What asked the process to stop: a name for messages ("SIGINT") and the exit status a
// process that stops for it gives.
struct Interruption {
    const char* name;
    int exitStatus;
};

// While one exists, the first request to stop (SIGINT from Ctrl-C, or SIGTERM) only sets
// stopFlag(), so that the work under way can finish; a second one removes the temporary files
// of the saves under way and ends the process at once, as the request would have. A request
// the process ignores stays ignored: a background job is meant not to see Ctrl-C. Only one
// may exist at a time.
class InterruptWatch {
  public:
    InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    // Gives the requests back their earlier handling.
    ~InterruptWatch();

    const std::atomic<bool>* stopFlag() const;
    // The first request that came, if one did.
    std::optional<Interruption> interruption() const;

  private:
    struct EarlierHandling;
    std::unique_ptr<EarlierHandling> earlier_;
};

}  // namespace recolor
