#include "picture_files/pixel_store.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "picture_files/errors.h"

namespace recolor {
namespace {

// Cache-line alignment lets row routines use aligned vector loads on the first row.
constexpr std::size_t kStoreAlignment = 64;

}  // namespace

void PixelStore::AlignedFree::operator()(std::uint8_t* bytes) const { std::free(bytes); }

std::shared_ptr<PixelStore> PixelStore::allocate(std::uint64_t size) {
    if (size > kMaxPixelStoreBytes) {
        throw PictureFileError(kOutOfMemoryMessage);
    }
    // aligned_alloc wants a non-zero multiple of the alignment.
    const std::uint64_t rounded = std::max<std::uint64_t>(
        kStoreAlignment, (size + kStoreAlignment - 1) & ~std::uint64_t{kStoreAlignment - 1});
    void* memory = std::aligned_alloc(kStoreAlignment, static_cast<std::size_t>(rounded));
    if (memory == nullptr) {
        throw PictureFileError(kOutOfMemoryMessage);
    }
    std::unique_ptr<std::uint8_t[], AlignedFree> bytes(static_cast<std::uint8_t*>(memory));
    try {
        return std::make_shared<PixelStore>(Key{}, std::move(bytes),
                                            static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw PictureFileError(kOutOfMemoryMessage);
    }
}

}  // namespace recolor
