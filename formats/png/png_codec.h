#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"

// PNG through its library. The decoder takes the whole file and throws PictureFileError with
// the user's message: the read error for a file cut short, the limits' own for a picture beyond
// `limits`, the out-of-memory one for a picture over the store limit, the invalid-bitmap one for
// anything else. The encoder returns the whole file.
namespace recolor {

// The widest and tallest picture libpng writes: its default user limits.
inline constexpr std::uint32_t kLargestPngSide = 1000000;

PictureFile decodePng(std::span<const std::uint8_t> file, const SizeLimits& limits = {});
std::vector<std::uint8_t> encodePng(const EncoderRows& rows, const PictureMetadata& metadata);

// The format table's row.
bool isPng(std::span<const std::uint8_t> head);
PictureFile readPng(ByteSource& source, const SizeLimits& limits);
void writePng(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);
PictureFile readPngHandingOn(ByteSource& source, const SizeLimits& limits, RowHandoff& handoff);
void writePngRows(const EncoderRows& rows, const PictureMetadata& metadata,
                  const EncodeSettings& settings, ByteSink& sink);

}  // namespace recolor
