#include "formats/metadata.h"

#include <cstring>

namespace recolor {

void keepOnlyRgbProfile(PictureMetadata& metadata) {
    // Bytes 16 to 19 of the profile's header: "RGB ", "GRAY", "CMYK" and the like.
    constexpr std::size_t kColourSpaceAt = 16;
    const std::vector<std::uint8_t>& profile = metadata.iccProfile;
    if (profile.size() < kColourSpaceAt + 4 ||
        std::memcmp(profile.data() + kColourSpaceAt, "RGB ", 4) != 0) {
        metadata.iccProfile.clear();
    }
}

std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block) {
    if (block.size() >= sizeof(kExifMark) &&
        std::memcmp(block.data(), kExifMark, sizeof(kExifMark)) == 0) {
        block = block.subspan(sizeof(kExifMark));
    }
    return {block.begin(), block.end()};
}

}  // namespace recolor
