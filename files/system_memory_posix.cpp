/*
 * Gives the kernel's MemAvailable figure from /proc/meminfo in bytes; nothing when the file or
 * that line is missing.
 */
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "files/system_memory.h"

namespace recolor {

std::optional<std::uint64_t> availableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> name >> kibibytes) {
        std::getline(meminfo, unit);
        if (name == "MemAvailable:") {
            // Saturates at UINT64_MAX rather than wrapping on the multiplication.
            if (kibibytes > UINT64_MAX / 1024) return UINT64_MAX;
            return kibibytes * 1024;
        }
    }
    return std::nullopt;
}

}  // namespace recolor
