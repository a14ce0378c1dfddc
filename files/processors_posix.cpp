#include <sched.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "files/processors.h"

namespace recolor {
namespace {

unsigned processorsInAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace

unsigned availableProcessors() {
    // Read once: a batch asks for every file, and a container's limit rarely changes while
    // the program runs.
    static const std::optional<unsigned> quota =
        cgroupProcessorQuota("/sys/fs/cgroup", "/proc/self/cgroup");
    const unsigned affinity = processorsInAffinity();
    return quota ? std::min(affinity, *quota) : affinity;
}

}  // namespace recolor
