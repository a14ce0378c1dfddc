#pragma once

#include "files/byte_stream.h"
#include "formats/picture_file.h"

namespace recolor {

// Writes the picture as a BMP file, nothing at all when it is empty. A picture whose pixels are
// still those of the BMP file it was read from is written with that file's header fields, and
// a file with compressed rows is written back unchanged, byte for byte. Knows nothing of files;
// the sink's failures pass through.
void writeBmp(const PictureFile& file, ByteSink& sink);

}  // namespace recolor
