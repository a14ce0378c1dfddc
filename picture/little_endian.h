#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Stored pixels and BMP header fields are little-endian whatever the processor; compilers make
// each of these one load or one store.
namespace recolor {

inline std::uint32_t loadLittle16(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}

inline std::uint32_t loadLittle24(const std::uint8_t* bytes) {
    return loadLittle16(bytes) | static_cast<std::uint32_t>(bytes[2]) << 16;
}

inline std::uint32_t loadLittle32(const std::uint8_t* bytes) {
    return loadLittle24(bytes) | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The low `count` bytes of `value`, lowest first.
inline void storeLittle(std::uint8_t* bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The same at the end of `bytes`, for a structure built as it is written.
inline void appendLittle(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A field at `offset` of a block the caller has checked is long enough.
inline std::uint16_t loadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(loadLittle16(bytes.subspan(offset, 2).data()));
}

inline std::uint32_t loadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return loadLittle32(bytes.subspan(offset, 4).data());
}

}  // namespace recolor
