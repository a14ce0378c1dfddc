/*
 * Gives the byte size of one value of each TIFF type, and tells whether a block opens with a TIFF
 * header in either byte order, for the directory walk in the header.
 */
#include "formats/ifd_reader.h"

#include <cstring>

namespace recolor {

std::uint64_t ifdTypeBytes(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;  // bytes, text, undefined
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;  // and directory offsets
        case 5:
        case 10:
        case 12:
            return 8;  // fractions, doubles
        // An unknown type gives 0, so the entry's byte count is 0 and forEachEntryAt skips it
        // without reading its offset.
        default:
            return 0;
    }
}

bool isTiffStructure(std::span<const std::uint8_t> block) {
    return block.size() >= 8 && (std::memcmp(block.data(), "II*\0", 4) == 0 ||
                                 std::memcmp(block.data(), "MM\0*", 4) == 0);
}

}  // namespace recolor
