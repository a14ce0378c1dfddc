#include "picture_files/pixel_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "picture_files/errors.h"

namespace recolor {
namespace {

// Cache-line alignment lets row routines use aligned vector loads on the first row.
constexpr std::uint64_t kStoreAlignment = 64;
// The size of a huge page on x86-64 and most 64-bit Arm systems.
constexpr std::uint64_t kHugePageBytes = std::uint64_t{1} << 21;

constexpr std::uint64_t roundedUp(std::uint64_t size, std::uint64_t alignment) {
    return (size + alignment - 1) & ~(alignment - 1);
}

#ifdef __linux__
// A private mapping of `mappedBytes` (whole small pages) starting on a huge page boundary, or
// null. Maps one huge page more than needed and gives back the ends. Only the whole huge pages
// are advised: a huge page for the last part would be zeroed in full for a fraction of it.
std::uint8_t* mapHugeAligned(std::uint64_t mappedBytes) {
    const std::uint64_t span = mappedBytes + kHugePageBytes;
    void* raw = ::mmap(nullptr, static_cast<std::size_t>(span), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = static_cast<std::uintptr_t>(roundedUp(start, kHugePageBytes));
    const std::uintptr_t end = aligned + static_cast<std::uintptr_t>(mappedBytes);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    if (start + span > end) {
        ::munmap(reinterpret_cast<void*>(end), start + span - end);
    }
    // Advice only: where huge pages are off, the store works with small ones.
    ::madvise(reinterpret_cast<void*>(aligned),
              static_cast<std::size_t>(mappedBytes & ~(kHugePageBytes - 1)), MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}
#endif

}  // namespace

void PixelStore::Release::operator()(std::uint8_t* bytes) const {
#ifdef __linux__
    if (mappedBytes > 0) {
        ::munmap(bytes, mappedBytes);
        return;
    }
#endif
    std::free(bytes);
}

std::shared_ptr<PixelStore> PixelStore::allocate(std::uint64_t size) {
    if (size > kMaxPixelStoreBytes) {
        throw PictureFileError(kOutOfMemoryMessage);
    }
    std::uint8_t* memory = nullptr;
    Release release{0};
#ifdef __linux__
    if (size >= kHugePageBytes) {
        static const auto pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        release.mappedBytes = static_cast<std::size_t>(roundedUp(size, pageBytes));
        memory = mapHugeAligned(release.mappedBytes);
    }
#endif
    if (memory == nullptr) {
        release.mappedBytes = 0;
        // aligned_alloc wants a non-zero multiple of the alignment.
        const std::uint64_t rounded = std::max(kStoreAlignment, roundedUp(size, kStoreAlignment));
        memory = static_cast<std::uint8_t*>(
            std::aligned_alloc(kStoreAlignment, static_cast<std::size_t>(rounded)));
    }
    if (memory == nullptr) {
        throw PictureFileError(kOutOfMemoryMessage);
    }
    std::unique_ptr<std::uint8_t[], Release> bytes(memory, release);
    try {
        return std::make_shared<PixelStore>(Key{}, std::move(bytes),
                                            static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw PictureFileError(kOutOfMemoryMessage);
    }
}

std::shared_ptr<PixelStore> PixelStore::allocateZeroed(std::uint64_t size) {
    auto store = allocate(size);
    if (!store->mapped()) {
        std::memset(store->data(), 0, store->size());
    }
    return store;
}

}  // namespace recolor
