#include "formats/metadata.h"

#include <cstring>

namespace recolor {

std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block) {
    if (block.size() >= sizeof(kExifMark) &&
        std::memcmp(block.data(), kExifMark, sizeof(kExifMark)) == 0) {
        block = block.subspan(sizeof(kExifMark));
    }
    return {block.begin(), block.end()};
}

}  // namespace recolor
