#include "picture_files/pixel_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace recolor {
namespace {

constexpr std::uint64_t kHugePage = std::uint64_t{1} << 21;

std::uintptr_t addressOf(const PixelStore& store) {
    return reinterpret_cast<std::uintptr_t>(store.data());
}

// Row routines rely on 64-byte alignment; stores of whole huge pages start on one, so that
// the system can back them with huge pages. Every byte asked for can be written.
TEST(PixelStore, AlignedForVectorsAndHugePagesAndWritableToTheEnd) {
    const std::uint64_t sizes[] = {
        1, 63, 4096, kHugePage - 1, kHugePage, kHugePage + 1, 3 * kHugePage + 12345};
    for (const std::uint64_t size : sizes) {
        const auto store = PixelStore::allocate(size);
        ASSERT_EQ(store->size(), size);
        EXPECT_EQ(addressOf(*store) % 64, 0u) << size;
        if (size >= kHugePage) {
            EXPECT_EQ(addressOf(*store) % kHugePage, 0u) << size;
        }
        std::memset(store->data(), 0xA5, store->size());
        EXPECT_EQ(store->data()[size - 1], 0xA5);
    }
}

}  // namespace
}  // namespace recolor
