#include "picture/pixel_store.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(PixelStore, ZeroedStoresAreZeroFromHeapAndFromTheSystem) {
    for (const std::uint64_t size : {std::uint64_t{100}, 3 * kHugePage + 5}) {
        // A store given back just before is likely to be handed out again.
        std::memset(PixelStore::allocate(size)->data(), 0xFF, size);
        const auto store = PixelStore::allocateZeroed(size);
        const std::uint8_t* bytes = store->data();
        EXPECT_TRUE(std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; }))
            << size;
    }
}

// The pages of a freed store serve the next one of about its size, which then costs no page
// faults; a store much smaller would waste most of them and gets its own.
TEST(PixelStore, AFreedStoreIsReusedForOneOfAboutItsSize) {
    const std::uint64_t size = 3 * kHugePage + 5;
    const std::uintptr_t freed = addressOf(*PixelStore::allocate(size));
    const auto similar = PixelStore::allocate(size - 100000);
    EXPECT_EQ(addressOf(*similar), freed);
    EXPECT_EQ(similar->size(), size - 100000);
    const auto smaller = PixelStore::allocate(2 * kHugePage);
    EXPECT_NE(addressOf(*smaller), freed);
}

}  // namespace
}  // namespace recolor
