#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/picture_file.h"

namespace recolor {

// Reads a BMP file's bytes, in order, into a picture with the file's header fields beside it.
// An empty source gives the empty picture. Throws PictureFileError with the user's message on
// every failure, the limits' own message for a picture beyond `limits`.
PictureFile readBmp(ByteSource& source, const SizeLimits& limits = {});

// Whether a file's first bytes are a BMP file's, or too few to tell.
bool isBmp(std::span<const std::uint8_t> head);

}  // namespace recolor
