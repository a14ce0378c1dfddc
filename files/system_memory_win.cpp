/*
 * Gives available physical memory from GlobalMemoryStatusEx, which needs dwLength set first;
 * nothing when that call fails.
 */
#include <windows.h>

#include "files/system_memory.h"

namespace recolor {

std::optional<std::uint64_t> availableMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys;
}

}  // namespace recolor
