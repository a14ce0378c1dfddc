/*
 * Holds one process-wide fault hook that faultFor consults for each call; with no hook set, every
 * call gets a default Fault.
 */
#include "files/file_calls.h"

#include <atomic>

namespace recolor::file_calls {
namespace {

std::atomic<FaultHook> faultHook{nullptr};

}  // namespace

void setFaultHook(FaultHook hook) { faultHook.store(hook); }

Fault faultFor(Call call) {
    const FaultHook hook = faultHook.load(std::memory_order_relaxed);
    return hook ? hook(call) : Fault{};
}

}  // namespace recolor::file_calls
