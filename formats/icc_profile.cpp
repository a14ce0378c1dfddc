#include "formats/icc_profile.h"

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

}  // namespace recolor
