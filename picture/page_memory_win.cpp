#include <malloc.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "picture/page_memory.h"

namespace recolor::page_memory {

std::uint64_t pageBytes() {
    static const std::uint64_t bytes = [] {
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        return std::uint64_t{system.dwPageSize};
    }();
    return bytes;
}

// The heap returns a freed block of more than 64 KiB to the system, and under Wine faulting a
// 230 KB picture's pages back in took twenty times as long as on Linux, where the heap keeps
// them: from there on the stores are mapped and kept on the pixel store's shelf instead.
std::uint64_t smallestMappedStore() { return std::uint64_t{64} << 10; }

// VirtualAlloc starts a mapping on a multiple of the allocation granularity (64 KiB) only, and
// a mapping is given back whole, never in parts as munmap() can: a span large enough to hold an
// aligned start is reserved to find one, given back, and the aligned part alone is mapped
// there. Another thread may take the address in between; then the search starts again. Windows
// has no transparent huge pages (large pages need a privilege), so the alignment brings no
// huge page here, only the same addresses the other systems give.
std::uint8_t* mapAligned(std::uint64_t bytes, std::uint64_t alignment) {
    const std::uint64_t span = bytes + alignment;
    if (span < bytes || span > SIZE_MAX) return nullptr;
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        void* probe =
            ::VirtualAlloc(nullptr, static_cast<SIZE_T>(span), MEM_RESERVE, PAGE_NOACCESS);
        if (probe == nullptr) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(probe);
        const std::uint64_t mask = alignment - 1;
        const auto aligned = static_cast<std::uintptr_t>((start + mask) & ~mask);
        ::VirtualFree(probe, 0, MEM_RELEASE);
        void* mapped = ::VirtualAlloc(reinterpret_cast<void*>(aligned), static_cast<SIZE_T>(bytes),
                                      MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (mapped != nullptr) return static_cast<std::uint8_t*>(mapped);
    }
    return nullptr;
}

void unmap(std::uint8_t* start, std::uint64_t /*bytes*/) { ::VirtualFree(start, 0, MEM_RELEASE); }

std::uint8_t* allocateAligned(std::uint64_t bytes, std::uint64_t alignment) {
    if (bytes > SIZE_MAX) return nullptr;
    return static_cast<std::uint8_t*>(
        ::_aligned_malloc(static_cast<std::size_t>(bytes), static_cast<std::size_t>(alignment)));
}

void freeAligned(std::uint8_t* start) { ::_aligned_free(start); }

}  // namespace recolor::page_memory
