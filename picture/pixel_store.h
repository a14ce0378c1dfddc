#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace recolor {

// The largest pixel store a picture may have. Far beyond any picture this tool is meant for,
// and low enough that a hostile header cannot make us ask the system for a huge block.
// Fuzzing builds lower it so that each input stays fast and small.
#ifdef RECOLOR_PIXEL_STORE_LIMIT
inline constexpr std::uint64_t kMaxPixelStoreBytes = RECOLOR_PIXEL_STORE_LIMIT;
#else
inline constexpr std::uint64_t kMaxPixelStoreBytes = std::uint64_t{1} << 31;
#endif

// One picture's pixel rows in memory, 64-byte aligned. Shared between copies of a picture
// until one of them is written. A store of 2 MiB or more is mapped on its own, 2 MiB aligned
// and offered to the system for huge pages: a pass over a large picture otherwise spends much
// of its time on page faults and address translation. When such a store of a moderate size
// is freed its mapping is kept for the next store of about the same size, whose pages then
// need no first-touch faults.
class PixelStore {
  public:
    // Uninitialised memory of `size` bytes. Throws PictureFileError with the out-of-memory
    // message for a size over kMaxPixelStoreBytes or when the system has no memory to give.
    static std::shared_ptr<PixelStore> allocate(std::uint64_t size);

    // Zero-filled memory, with the same limits. A store newly mapped comes zero-filled from
    // the system and is not touched here, so a picture costs only the memory of the pages
    // that are written: a short file claiming a huge picture stays small.
    static std::shared_ptr<PixelStore> allocateZeroed(std::uint64_t size);

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

  private:
    // Gives the memory back the way it was taken: a mapping of `mappedBytes`, or the heap.
    struct Release {
        std::size_t mappedBytes;  // 0 for the heap
        void operator()(std::uint8_t* bytes) const;
    };
    // Only the allocating functions make stores; the key lets them do so through make_shared.
    struct Key {};

  public:
    PixelStore(Key, std::unique_ptr<std::uint8_t[], Release> bytes, std::size_t size)
        : bytes_(std::move(bytes)), size_(size) {}

  private:
    // `zeroed`, when given, is set when the memory is known to be zero-filled.
    static std::shared_ptr<PixelStore> make(std::uint64_t size, bool* zeroed);

    std::unique_ptr<std::uint8_t[], Release> bytes_;
    std::size_t size_ = 0;
};

}  // namespace recolor
