#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_stream.h"

namespace recolor {

// Writes the picture as a BMP file, nothing at all when it is empty. A picture whose pixels are
// still those of the BMP file it was read from is written with that file's header fields, and
// a file with compressed rows is written back unchanged, byte for byte. Knows nothing of files;
// the sink's failures pass through.
void writeBmp(const PictureFile& file, ByteSink& sink);

// Writes rows of 24 or 32 bits a pixel that may still be arriving as writeBmp() writes a
// picture read from another format: its header first, then the rows by offset from the end,
// as they arrive. A sink that writes in order only is refused with RowsOutOfOrder before
// anything is written.
void encodeBmp(const EncoderRows& rows, const PictureMetadata& metadata,
               const EncodeSettings& settings, ByteSink& sink);

// Whether encodeBmp() writes the rows of a streamed picture as writeBmp() writes it whole: a
// file its size fields can hold, of a BMP file only where its reader kept the header fields.
bool writesRowsOf(const RowsHead& head);

}  // namespace recolor
