#pragma once

#include "picture_files/byte_stream.h"
#include "picture_files/picture.h"

namespace recolor {

// Reads a BMP file's bytes, in order, into a picture. An empty source gives the empty picture.
// Throws PictureFileError with the user's message on every failure.
Picture readBmp(ByteSource& source);

}  // namespace recolor
