#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"

// AVIF through libavif. The decoder takes the whole file and throws PictureFileError with the
// user's message: the read error for a file cut short, the limits' own for a picture beyond
// `limits`, the out-of-memory one for a picture over the store limit, the several-pictures one
// for an image sequence, the invalid-bitmap one for anything else. The encoder writes the
// whole file into the sink once it is made.
namespace recolor {

// The widest and tallest picture AV1 holds: its frame sizes are 16-bit fields less one.
inline constexpr std::uint32_t kLargestAvifSide = 65536;

PictureFile decodeAvif(std::span<const std::uint8_t> file, const SizeLimits& limits = {});
void encodeAvif(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink);

// Its signature, hasAvifBrand(), sits in the format table, which HEIC's signature also asks.

}  // namespace recolor
