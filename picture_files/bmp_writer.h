#pragma once

#include "picture_files/byte_stream.h"
#include "picture_files/picture.h"

namespace recolor {

// Writes the picture as a BMP file: its file copy unchanged when it has one, nothing at all
// when it is empty. Knows nothing of files; the sink's failures pass through.
void writeBmp(const Picture& picture, ByteSink& sink);

}  // namespace recolor
