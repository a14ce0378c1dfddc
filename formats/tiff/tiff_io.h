#pragma once

#include <tiffio.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "files/byte_stream.h"
#include "picture/pixel_store.h"

// libtiff reads and writes through client procedures over the file in memory (or, to read a
// band at a time, over a source it reads by offset), and reports its
// failures through a handler per open file that only takes notes, so that it prints nothing and
// several files can be read at once. For the TIFF reader and writer alone.
namespace recolor {

// No single block libtiff allocates (a tag's values, a strip's compressed bytes) and no strip
// or tile buffer of ours is larger than the largest picture store.
inline constexpr std::uint64_t kLargestTiffBlock = kMaxPixelStoreBytes;

// The file libtiff works on: the input, in memory or read by offset from `source`, or the
// output as it grows. libtiff seeks both ways, and on writing goes back to fill in offsets.
struct TiffState {
    std::span<const std::uint8_t> input;
    ByteSource* source = nullptr;  // where readsAt(), in place of `input`
    std::uint64_t sourceBytes = 0;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t position = 0;
    bool cutShort = false;  // a read asked for bytes past the end of the input
    bool outOfMemory = false;
    char reason[160] = {};  // libtiff's first error message, which the others follow from
    std::exception_ptr outputFailure;
    std::exception_ptr inputFailure;  // the source's own, kept from libtiff

    std::uint64_t size() const {
        if (output != nullptr) return output->size();
        return source != nullptr ? sourceBytes : input.size();
    }
    const std::uint8_t* data() const { return output != nullptr ? output->data() : input.data(); }
};

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// Opens the state's file for libtiff with `mode` ("rm" to read, "w" or "w8" for BigTIFF to
// write); null where libtiff refuses, the reason noted in the state.
TiffHandle openTiff(TiffState& state, const char* mode);

// The user's message for a read that failed: the source's own failure, the read error for a file
// cut short, the out-of-memory one for a block beyond kLargestTiffBlock, libtiff's reason for the
// rest.
[[noreturn]] void throwReadFailure(const TiffState& state);

}  // namespace recolor
