#pragma once

#include <cstdint>
#include <vector>

#include "formats/picture_format.h"
#include "picture_files/picture.h"

namespace recolor {

// What a photograph carries besides its pixels, copied to an output format that holds it.
struct PictureMetadata {
    std::vector<std::uint8_t> iccProfile;
    // The EXIF block as a TIFF structure ("II*\0" or "MM\0*" first), without the "Exif\0\0"
    // mark that JPEG puts before it.
    std::vector<std::uint8_t> exif;
    friend bool operator==(const PictureMetadata&, const PictureMetadata&) = default;
};

// A picture as read from a file of any format. Pictures decoded from PNG, JPEG and WebP are
// 24-bit, or 32-bit with the opacity in each pixel's fourth byte, stored bottom-up as BMP
// files are, so that the conversions treat them exactly as BMP pictures.
struct PictureFile {
    Picture picture;
    PictureFormat format = PictureFormat::Bmp;
    // The fourth byte of each 32-bit pixel is its opacity (a BMP's fourth byte is not).
    bool hasAlpha = false;
    // A WebP file stored losslessly; written back losslessly unless a quality is asked for.
    bool lossless = false;
    PictureMetadata metadata;
};

inline constexpr int kDefaultQuality = 90;

// How to write a picture.
struct EncodeSettings {
    PictureFormat format = PictureFormat::Bmp;
    int quality = kDefaultQuality;  // 1..100, JPEG and lossy WebP
    bool lossless = false;          // WebP
};

}  // namespace recolor
