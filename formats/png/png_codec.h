#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"
#include "formats/row_stream.h"

// PNG through its library. The decoder throws PictureFileError with the user's message: the read
// error for a file cut short, the limits' own for a picture beyond `limits`, the out-of-memory
// one for a picture over the store limit, the invalid-bitmap one for anything else.
namespace recolor {

// The widest and tallest picture libpng writes: its default user limits.
inline constexpr std::uint32_t kLargestPngSide = 1000000;

// Decodes `source`, which holds `fileBytes` bytes; with a handoff, passes the rows on as they
// are read. Encodes the rows on two threads into the sink as they are compressed; with
// rows.arriving, as they arrive. PNG has no settings.
PictureFile decodePng(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                      RowHandoff* handoff);
// Decodes `source` into `target` a band of rows at a time, the picture never held whole, and
// returns the file with the metadata of all of it and no picture. An interlaced file is refused
// with RowsOutOfOrder from its header.
PictureFile streamPng(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                      RowTarget& target);
void encodePng(const EncoderRows& rows, const PictureMetadata& metadata,
               const EncodeSettings& settings, ByteSink& sink);

// The format table's signature.
bool isPng(std::span<const std::uint8_t> head);

}  // namespace recolor
