#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"
#include "formats/row_stream.h"

// JPEG through its library. The decoder throws PictureFileError with the user's message: the
// read error for a file cut short, the limits' own for a picture beyond `limits`, the
// out-of-memory one for a picture over the store limit, the invalid-bitmap one for anything
// else.
namespace recolor {

// The widest and tallest picture libjpeg writes.
inline constexpr std::uint32_t kLargestJpegSide = 65500;

// Decodes `source`, which holds `fileBytes` bytes; with a handoff, passes the rows on as they
// are read. Encodes the rows at settings.quality into the sink; with rows.arriving, as they
// arrive.
PictureFile decodeJpeg(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                       RowHandoff* handoff);
// Decodes `source` into `target` a band of rows at a time, the picture never held whole, and
// returns the file with its metadata and warning and no picture. A file of several scans
// (progressive) is refused with RowsOutOfOrder from its header.
PictureFile streamJpeg(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                       RowTarget& target);
void encodeJpeg(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink);

// The format table's signature.
bool isJpeg(std::span<const std::uint8_t> head);

}  // namespace recolor
