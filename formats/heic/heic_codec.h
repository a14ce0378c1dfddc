#pragma once

#include <cstdint>
#include <span>

#include "formats/picture_file.h"

// HEIC through libheif, read only. The decoder takes the whole file and throws PictureFileError
// with the user's message: the read error for a file cut short, the limits' own for a picture
// beyond `limits`, the out-of-memory one for a picture over the store limit, the
// several-pictures one for a collection, the invalid-bitmap one for anything else. The file's
// rotation and mirroring are applied, so its EXIF block comes with the orientation "as stored".
namespace recolor {

PictureFile decodeHeic(std::span<const std::uint8_t> file, const SizeLimits& limits = {});

// The format table's signature: any HEIF file that is not AVIF, its picture in whatever coding the
// library decodes.
bool isHeic(std::span<const std::uint8_t> head);

}  // namespace recolor
