#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// Keeps an ICC profile only when it describes RGB pixels, as every decoded picture holds: one
// for grey or CMYK samples, attached to the RGB pixels made of them, would tell every later
// reader the wrong colours. The colour space is the one the profile's header names.
void keepOnlyRgbProfile(PictureMetadata& metadata);

// The EXIF block without the "Exif\0\0" mark that JPEG APP1 segments (and some WebP files)
// put before the TIFF structure.
std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block);
inline constexpr std::uint8_t kExifMark[6] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace recolor
