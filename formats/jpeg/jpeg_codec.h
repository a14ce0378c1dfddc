#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"

// JPEG through its library. The decoder takes the whole file and throws PictureFileError with
// the user's message: the read error for a file cut short, the out-of-memory one for a picture
// over the store limit, the invalid-bitmap one for anything else. The encoder returns the whole
// file.
namespace recolor {

PictureFile decodeJpeg(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> encodeJpeg(const EncoderRows& rows, const PictureMetadata& metadata,
                                     int quality);

// The format table's row.
bool isJpeg(std::span<const std::uint8_t> head);
PictureFile readJpeg(ByteSource& source);
void writeJpeg(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);

}  // namespace recolor
