/*
 * Header sizes, table limit and compression codes that both sides lay out by: an 8-bit info-header
 * file with 256 entries has its rows start at 14 + 40 + 4 × 256 = 1078.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Numbers shared by the BMP reader and writer.
namespace recolor {

inline constexpr std::uint16_t kBitmapFileType = 0x4D42;  // "BM"
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
// Three four-byte masks: red, green, blue.
inline constexpr std::size_t kMaskBlockSize = 12;
inline constexpr std::uint32_t kMaxColourTableEntries = 256;

inline constexpr std::uint32_t kNoCompression = 0;
inline constexpr std::uint32_t kRunLength8 = 1;
inline constexpr std::uint32_t kRunLength4 = 2;
inline constexpr std::uint32_t kMasksCompression = 3;

}  // namespace recolor
