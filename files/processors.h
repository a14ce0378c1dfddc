#pragma once

#include <filesystem>
#include <optional>

namespace recolor {

// The number of processors this process may use, at least 1: what any use of more threads is
// sized by. The fewer of the processors it may run on (its affinity mask, which a cluster's
// scheduler or taskset narrows) and the CPU time its control group grants (a container's CPU
// limit), so that a container of one CPU does not start a thread for each of the host's.
unsigned availableProcessors();

// The processors that the CPU quotas of a process's control groups grant, the quota rounded
// up to whole processors and the smallest one on the way up to the root taken; nothing when no
// group has a quota. `selfCgroup` is the file that names the groups (/proc/self/cgroup), and
// `root` where they are mounted (/sys/fs/cgroup). Both cgroup v2 (cpu.max) and v1 (cpu.cfs_quota_us
// with cpu.cfs_period_us) are read. A file that does not hold what the kernel writes there (not a
// number, zero, negative, too large) counts as no quota.
std::optional<unsigned> cgroupProcessorQuota(const std::filesystem::path& root,
                                             const std::filesystem::path& selfCgroup);

}  // namespace recolor
