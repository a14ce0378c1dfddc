#include <windows.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <thread>

#include "files/processors.h"

namespace recolor {
namespace {

unsigned processorsInAffinity() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// The processors a job object's hard CPU rate cap grants (in hundredths of a per cent of the
// whole machine), rounded up; nothing when the process is in no such job.
std::optional<unsigned> jobProcessorQuota() {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (!::QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate,
                                     sizeof rate, nullptr)) {
        return std::nullopt;
    }
    const DWORD flags = rate.ControlFlags;
    if ((flags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) == 0 ||
        (flags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) == 0 || rate.CpuRate == 0) {
        return std::nullopt;
    }
    const unsigned long long all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    const unsigned long long granted = (all * rate.CpuRate + 9999) / 10000;
    return static_cast<unsigned>(std::clamp<unsigned long long>(granted, 1, all));
}

}  // namespace

unsigned availableProcessors() {
    // Read once, as on Linux: a batch asks for every file.
    static const std::optional<unsigned> quota = jobProcessorQuota();
    const unsigned affinity = std::max(processorsInAffinity(), 1u);
    return quota ? std::min(affinity, *quota) : affinity;
}

}  // namespace recolor
