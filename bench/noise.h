#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace recolor::bench {

// Fills bytes with a fixed xorshift sequence: pixels no kernel can shortcut, the same every run.
inline void fillWithNoise(std::span<std::uint8_t> bytes) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + i, &state, std::min<std::size_t>(8, bytes.size() - i));
    }
}

}  // namespace recolor::bench
