#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/picture_file.h"
#include "formats/row_stream.h"

namespace recolor {

// Reads a BMP file's bytes, in order, into a picture with the file's header fields beside it.
// An empty source gives the empty picture. Throws PictureFileError with the user's message on
// every failure, the limits' own message for a picture beyond `limits`.
PictureFile readBmp(ByteSource& source, const SizeLimits& limits = {});

// Reads a BMP file's plain rows of 24 or 32 bits a pixel into `target` a band at a time, from
// the top, the picture never held whole: bottom-up rows by offset, where the source reads so.
// Judges the header as readBmp() does; anything else, and a file that ends before its rows do,
// is refused with RowsOutOfOrder before any row is read.
PictureFile streamBmp(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                      RowTarget& target);

// Whether a file's first bytes are a BMP file's, or too few to tell.
bool isBmp(std::span<const std::uint8_t> head);

}  // namespace recolor
