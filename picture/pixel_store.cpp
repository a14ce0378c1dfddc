#include "picture/pixel_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "picture/errors.h"
#include "picture/page_memory.h"

namespace recolor {
namespace {

// Cache-line alignment lets row routines use aligned vector loads on the first row.
constexpr std::uint64_t kStoreAlignment = 64;
// The size of a huge page on x86-64 and most 64-bit Arm systems: mappings start on a multiple.
constexpr std::uint64_t kHugePageBytes = std::uint64_t{1} << 21;

constexpr std::uint64_t roundedUp(std::uint64_t size, std::uint64_t alignment) {
    return (size + alignment - 1) & ~(alignment - 1);
}

// Mappings of freed stores, kept for the next picture of about the same size. Every page of a
// new mapping costs a fault when it is first written, and for a picture of a few megabytes
// beyond its one huge page those faults take many times as long as the pass itself; a batch
// of similar files and the window's repeated conversions each reuse the pages they already
// have. Only stores up to kLargestKept are kept, at most kShelfBytes together, so a large
// picture's memory goes back to the system as soon as it is freed.
class MappingShelf {
  public:
    static constexpr std::size_t kLargestKept = std::size_t{16} << 20;
    static constexpr std::size_t kShelfBytes = std::size_t{48} << 20;

    struct Mapping {
        std::uint8_t* bytes = nullptr;
        std::size_t mappedBytes = 0;
    };

    // A kept mapping of at least `mappedBytes` and at most an eighth more, or none.
    Mapping take(std::size_t mappedBytes) {
        const std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
            if (kept->mappedBytes >= mappedBytes &&
                kept->mappedBytes - mappedBytes <= mappedBytes / 8 &&
                (best == kept_.end() || kept->mappedBytes < best->mappedBytes)) {
                best = kept;
            }
        }
        if (best == kept_.end()) return {};
        const Mapping found = *best;
        kept_.erase(best);
        keptBytes_ -= found.mappedBytes;
        return found;
    }

    // Keeps the mapping for reuse, giving back the oldest kept ones when the shelf is full;
    // unmaps it when it is too large to keep.
    void keep(Mapping mapping) {
        std::vector<Mapping> released;
        if (mapping.mappedBytes > kLargestKept) {
            released.push_back(mapping);
        } else {
            const std::lock_guard lock(mutex_);
            while (keptBytes_ + mapping.mappedBytes > kShelfBytes) {
                released.push_back(kept_.front());
                keptBytes_ -= kept_.front().mappedBytes;
                kept_.erase(kept_.begin());
            }
            try {
                kept_.push_back(mapping);
                keptBytes_ += mapping.mappedBytes;
            } catch (const std::bad_alloc&) {
                released.push_back(mapping);
            }
        }
        for (const Mapping& unused : released) page_memory::unmap(unused.bytes, unused.mappedBytes);
    }

  private:
    std::mutex mutex_;
    std::vector<Mapping> kept_;  // oldest first
    std::size_t keptBytes_ = 0;
};

// Never destroyed: a store may be freed by another static's destructor at exit.
MappingShelf& mappingShelf() {
    static MappingShelf* const shelf = new MappingShelf;
    return *shelf;
}

}  // namespace

void PixelStore::Release::operator()(std::uint8_t* bytes) const {
    if (mappedBytes > 0) {
        mappingShelf().keep({bytes, mappedBytes});
        return;
    }
    page_memory::freeAligned(bytes);
}

std::shared_ptr<PixelStore> PixelStore::allocate(std::uint64_t size) { return make(size, nullptr); }

std::shared_ptr<PixelStore> PixelStore::make(std::uint64_t size, bool* zeroed) {
    if (size > kMaxPixelStoreBytes) {
        failOutOfMemory();
    }
    std::uint8_t* memory = nullptr;
    Release release{0};
    if (zeroed != nullptr) *zeroed = false;
    if (size >= page_memory::smallestMappedStore()) {
        release.mappedBytes = static_cast<std::size_t>(roundedUp(size, page_memory::pageBytes()));
        const MappingShelf::Mapping kept = mappingShelf().take(release.mappedBytes);
        if (kept.bytes != nullptr) {
            memory = kept.bytes;
            release.mappedBytes = kept.mappedBytes;
        } else {
            memory = page_memory::mapAligned(release.mappedBytes, kHugePageBytes);
            if (zeroed != nullptr) *zeroed = memory != nullptr;
        }
    }
    if (memory == nullptr) {
        release.mappedBytes = 0;
        // aligned_alloc wants a non-zero multiple of the alignment.
        const std::uint64_t rounded = std::max(kStoreAlignment, roundedUp(size, kStoreAlignment));
        memory = page_memory::allocateAligned(rounded, kStoreAlignment);
    }
    if (memory == nullptr) {
        failOutOfMemory();
    }
    std::unique_ptr<std::uint8_t[], Release> bytes(memory, release);
    try {
        return std::make_shared<PixelStore>(Key{}, std::move(bytes),
                                            static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
}

std::shared_ptr<PixelStore> PixelStore::allocateZeroed(std::uint64_t size) {
    bool zeroed = false;
    auto store = make(size, &zeroed);
    if (!zeroed) {
        std::memset(store->data(), 0, store->size());
    }
    return store;
}

}  // namespace recolor
