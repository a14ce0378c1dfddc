#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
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

// The EXIF fields that describe the picture as a TIFF directory does, and that a TIFF file
// therefore holds among its own tags.
struct ExifFields {
    std::uint16_t orientation = 0;  // 2 to 8; 0 where the block names none or 1, as stored
    // Make, Model, Software, DateTime, Artist and Copyright, by ascending tag, as ASCII text.
    std::vector<std::pair<std::uint16_t, std::string>> texts;
    bool empty() const { return orientation == 0 && texts.empty(); }
};
inline constexpr std::uint16_t kOrientationTag = 0x0112;
inline constexpr std::uint16_t kExifTextTags[] = {0x010F, 0x0110, 0x0131, 0x0132, 0x013B, 0x8298};

// The fields of the block's first directory, read only within the block; what is malformed is
// left out.
ExifFields readExifFields(std::span<const std::uint8_t> exif);
// A little-endian block of one directory with those fields, or nothing when there are none.
std::vector<std::uint8_t> exifBlockOf(const ExifFields& fields);

// Sets the block's orientation to 1, "as stored", for a reader whose library has already
// turned the pixels as the file's own rotation says: left as it was, the orientation would
// turn them a second time wherever the block is copied to.
void markUpright(std::vector<std::uint8_t>& exif);

}  // namespace recolor
