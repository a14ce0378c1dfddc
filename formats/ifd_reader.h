#pragma once

#include <cstdint>
#include <span>

// Reading the directories of a TIFF structure, as an EXIF block holds them, each value only
// where it lies within the block: the entries' type numbers, the fields in the structure's own
// byte order, and a walk over one directory.
namespace recolor {

// The TIFF types of the entries EXIF blocks are read and written with.
inline constexpr std::uint16_t kAsciiType = 2;
inline constexpr std::uint16_t kShortType = 3;
inline constexpr std::uint16_t kLongType = 4;
inline constexpr std::uint16_t kRationalType = 5;
inline constexpr std::uint16_t kSignedRationalType = 10;
inline constexpr std::uint16_t kDirectoryType = 13;
inline constexpr std::uint64_t kIfdEntryBytes = 12;

// One entry of a directory, its values `bytes` long at `at`, within the block.
struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t at = 0;
    std::uint64_t bytes = 0;
};

// A TIFF structure's 16- and 32-bit fields in its own byte order, each read only within it.
class TiffFields {
  public:
    explicit TiffFields(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), bigEndian_(!bytes.empty() && bytes[0] == 'M') {}
    bool fits(std::uint64_t at, std::uint64_t size) const {
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    std::uint32_t read(std::uint64_t at, int size) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint8_t byte = bytes_[at + std::uint64_t(bigEndian_ ? i : size - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
    bool bigEndian() const { return bigEndian_; }

  private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

// How many bytes one value of a TIFF type takes; 0 for a type not known.
std::uint64_t ifdTypeBytes(std::uint16_t type);

// Whether the block starts as a TIFF structure does, with room for its first directory's offset.
bool isTiffStructure(std::span<const std::uint8_t> block);

// Calls `visit` with each entry of the directory at `directory` whose values lie within the
// block; no other offset is followed, so a directory pointing anywhere costs nothing.
template <typename Visit>
void forEachEntryAt(std::span<const std::uint8_t> exif, std::uint64_t directory, Visit visit) {
    const TiffFields tiff(exif);
    if (!isTiffStructure(exif) || !tiff.fits(directory, 2)) return;
    const std::uint32_t entries = tiff.read(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t at = directory + 2 + kIfdEntryBytes * i;
        if (!tiff.fits(at, kIfdEntryBytes)) return;
        IfdEntry entry{static_cast<std::uint16_t>(tiff.read(at, 2)),
                       static_cast<std::uint16_t>(tiff.read(at + 2, 2)), tiff.read(at + 4, 4)};
        entry.bytes = ifdTypeBytes(entry.type) * entry.count;
        entry.at = entry.bytes <= 4 ? at + 8 : tiff.read(at + 8, 4);
        if (entry.bytes > 0 && tiff.fits(entry.at, entry.bytes)) visit(entry, tiff);
    }
}

// The same for the block's first directory.
template <typename Visit>
void forEachEntry(std::span<const std::uint8_t> exif, Visit visit) {
    if (isTiffStructure(exif)) forEachEntryAt(exif, TiffFields(exif).read(4, 4), visit);
}

}  // namespace recolor
