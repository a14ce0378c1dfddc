#pragma once

#include <cstdint>
#include <span>

#include "picture/picture.h"

namespace recolor {

// Decodes run-length rows (8 bits a pixel, or 4 with `fourBits`), stored bottom-up, into a
// picture held at 32 bits a pixel (blue, green, red, 0) without masks. Pixels the data does not
// reach stay black. The reader has judged the header: width and height are positive. Throws
// PictureFileError with the out-of-memory message for a picture too large to hold.
Picture decodeRunLength(bool fourBits, std::int32_t width, std::int32_t height,
                        std::span<const std::uint8_t> data, std::span<const TableEntry> palette);

}  // namespace recolor
