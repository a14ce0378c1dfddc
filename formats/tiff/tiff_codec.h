#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"

// TIFF through its library. The decoder takes the whole file and throws PictureFileError with
// the user's message: the read error for a file cut short, the limits' own for a picture beyond
// `limits`, the out-of-memory one for a picture over the store limit, the several-pictures one
// for a file of more than one page, the invalid-bitmap one for anything else. The encoder
// returns the whole file, Deflate-compressed.
namespace recolor {

PictureFile decodeTiff(std::span<const std::uint8_t> file, const SizeLimits& limits = {});
std::vector<std::uint8_t> encodeTiff(const EncoderRows& rows, const PictureMetadata& metadata);

// The format table's row.
bool isTiff(std::span<const std::uint8_t> head);
PictureFile readTiff(ByteSource& source, const SizeLimits& limits);
void writeTiff(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);

}  // namespace recolor
