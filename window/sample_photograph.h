#pragma once

#include <cstdint>
#include <span>

#include "formats/picture_file.h"

namespace recolor {

// The photograph the window starts with, decoded from its BMP file's bytes, which a front end
// carries in its program file.
PictureFile decodeSamplePhotograph(std::span<const std::uint8_t> file);

}  // namespace recolor
