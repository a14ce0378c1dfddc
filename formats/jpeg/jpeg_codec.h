#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"

// JPEG through its library. The decoder takes the whole file and throws PictureFileError with
// the user's message: the read error for a file cut short, the limits' own for a picture beyond
// `limits`, the out-of-memory one for a picture over the store limit, the invalid-bitmap one for
// anything else. The encoder returns the whole file.
namespace recolor {

// The widest and tallest picture libjpeg writes.
inline constexpr std::uint32_t kLargestJpegSide = 65500;

PictureFile decodeJpeg(std::span<const std::uint8_t> file, const SizeLimits& limits = {});
std::vector<std::uint8_t> encodeJpeg(const EncoderRows& rows, const PictureMetadata& metadata,
                                     int quality);

// The format table's row.
bool isJpeg(std::span<const std::uint8_t> head);
PictureFile readJpeg(ByteSource& source, const SizeLimits& limits);
void writeJpeg(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);
PictureFile readJpegHandingOn(ByteSource& source, const SizeLimits& limits, RowHandoff& handoff);
void writeJpegRows(const EncoderRows& rows, const PictureMetadata& metadata,
                   const EncodeSettings& settings, ByteSink& sink);

}  // namespace recolor
