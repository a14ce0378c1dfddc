#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_stream.h"

// TIFF through its library. The decoder takes the whole file and throws PictureFileError with
// the user's message: the read error for a file cut short, the limits' own for a picture beyond
// `limits`, the out-of-memory one for a picture over the store limit, the several-pictures one
// for a file of more than one page, the invalid-bitmap one for anything else. The encoder
// writes the file, Deflate-compressed, into the sink once it is made.
namespace recolor {

PictureFile decodeTiff(std::span<const std::uint8_t> file, const SizeLimits& limits = {});
// The first directory's rows a band at a time, read from the source by offset: a strip or a
// row of tiles decoded at once. Throws RowsOutOfOrder, before any row, for a source it cannot
// read by offset and for what the whole-picture decoder converts some other way: samples in
// planes, palette, CMYK, YCbCr, widths other than 8 and 16 bits, signed samples, a file cut
// short, a strip or row of tiles too large to hold.
PictureFile streamTiff(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                       RowTarget& target);
void encodeTiff(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink);

// The format table's signature.
bool isTiff(std::span<const std::uint8_t> head);

}  // namespace recolor
