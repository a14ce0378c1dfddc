/*
 * Reads a span through a moving position and appends every write to a vector.
 */
#include "files/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace recolor {

std::size_t MemoryByteSource::read(std::span<std::uint8_t> target) {
    // Capped at what remains, so at the end read returns 0.
    const std::size_t count = std::min(target.size(), bytes_.size() - position_);
    if (count > 0) {
        std::memcpy(target.data(), bytes_.data() + position_, count);
    }
    position_ += count;
    return count;
}

void MemoryByteSink::write(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

}  // namespace recolor
