/*
 * Header sizes, the colour-table limit and the compression codes of BMP files, with little-endian
 * readers of header fields from a byte span.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Numbers and field access shared by the BMP reader and writer.
namespace recolor {

inline constexpr std::uint16_t kBitmapFileType = 0x4D42;  // "BM"
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::size_t kMaskBlockSize = 12;
inline constexpr std::uint32_t kMaxColourTableEntries = 256;

inline constexpr std::uint32_t kNoCompression = 0;
inline constexpr std::uint32_t kRunLength8 = 1;
inline constexpr std::uint32_t kRunLength4 = 2;
inline constexpr std::uint32_t kMasksCompression = 3;

inline std::uint16_t loadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // The caller must keep offset + 1 within the span; the low byte comes first.
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t loadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Each byte is widened before shifting, so byte 3 << 24 cannot overflow an int.
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace recolor
