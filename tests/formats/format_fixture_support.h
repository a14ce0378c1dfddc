#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture_file.h"

namespace recolor::testing {

// The bytes of tests/data/formats/<name>.
std::vector<std::uint8_t> fixtureBytes(const std::string& name);
// The fixture as read by readPicture(, FormatSet::all()).
PictureFile fixture(const std::string& name);

// The picture's colours, R G B a pixel from the top row down.
std::vector<std::uint8_t> colourBytesOf(const Picture& picture);
// The fourth byte of each pixel of a 32-bit picture, from the top row down.
std::vector<std::uint8_t> alphaOf(const Picture& picture);

}  // namespace recolor::testing
