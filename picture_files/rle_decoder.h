#pragma once

#include <cstdint>
#include <span>

#include "picture_files/picture.h"

namespace recolor {

// Decodes run-length rows (compression 1 with 8 bits a pixel, compression 2 with 4), stored
// bottom-up, into a picture held at 32 bits a pixel (blue, green, red, 0) without masks.
// Pixels the data does not reach stay black. Throws PictureFileError with the invalid-bitmap
// message for anything else, and with the out-of-memory one for a picture too large to hold.
Picture decodeRunLength(std::uint32_t compression, int bitCount, std::int32_t width,
                        std::int32_t height, std::span<const std::uint8_t> data,
                        std::span<const TableEntry> palette);

}  // namespace recolor
