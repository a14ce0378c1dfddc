#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"

// WebP through its library. The decoder takes the whole file and throws PictureFileError with
// the user's message: the read error for a file cut short, the limits' own for a picture beyond
// `limits`, the out-of-memory one for a picture over the store limit, the invalid-bitmap one for
// anything else. The encoder writes the whole file into the sink once it is made.
namespace recolor {

// The widest and tallest picture libwebp writes.
inline constexpr std::uint32_t kLargestWebpSide = 16383;

PictureFile decodeWebp(std::span<const std::uint8_t> file, const SizeLimits& limits = {});
void encodeWebp(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink);

// The format table's signature.
bool isWebp(std::span<const std::uint8_t> head);

}  // namespace recolor
