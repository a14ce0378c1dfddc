#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recolor {

// What a photograph carries besides its pixels, copied to an output format that holds it.
struct PictureMetadata {
    std::vector<std::uint8_t> iccProfile;
    // The EXIF block as a TIFF structure ("II*\0" or "MM\0*" first), without the "Exif\0\0"
    // mark that JPEG puts before it.
    std::vector<std::uint8_t> exif;
    // The XMP packet as it is stored, an XML text.
    std::vector<std::uint8_t> xmp;
    friend bool operator==(const PictureMetadata&, const PictureMetadata&) = default;
};

// The largest XMP packet a reader keeps, as large as the other metadata blocks may be.
inline constexpr std::size_t kLargestXmp = 16 * 1024 * 1024;

}  // namespace recolor
