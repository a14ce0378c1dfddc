#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture/page_memory.h"

namespace recolor::page_memory {

std::uint64_t pageBytes() {
    static const auto bytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

// One huge page on x86-64 and most 64-bit Arm systems; glibc's heap keeps smaller blocks.
std::uint64_t smallestMappedStore() { return std::uint64_t{1} << 21; }

// Maps `alignment` more than needed and gives back the ends.
std::uint8_t* mapAligned(std::uint64_t bytes, std::uint64_t alignment) {
    const std::uint64_t span = bytes + alignment;
    void* raw = ::mmap(nullptr, static_cast<std::size_t>(span), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uint64_t mask = alignment - 1;
    const auto aligned = static_cast<std::uintptr_t>((start + mask) & ~mask);
    const std::uintptr_t end = aligned + static_cast<std::uintptr_t>(bytes);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    if (start + span > end) {
        ::munmap(reinterpret_cast<void*>(end), start + span - end);
    }
#ifdef MADV_HUGEPAGE
    // Advice only: where huge pages are off, the mapping works with small ones.
    ::madvise(reinterpret_cast<void*>(aligned), static_cast<std::size_t>(bytes & ~(alignment - 1)),
              MADV_HUGEPAGE);
#endif
    return reinterpret_cast<std::uint8_t*>(aligned);
}

void unmap(std::uint8_t* start, std::uint64_t bytes) {
    ::munmap(start, static_cast<std::size_t>(bytes));
}

std::uint8_t* allocateAligned(std::uint64_t bytes, std::uint64_t alignment) {
    return static_cast<std::uint8_t*>(
        std::aligned_alloc(static_cast<std::size_t>(alignment), static_cast<std::size_t>(bytes)));
}

void freeAligned(std::uint8_t* start) { std::free(start); }

}  // namespace recolor::page_memory
