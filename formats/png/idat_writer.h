#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "formats/coded_rows.h"

namespace recolor {

// Takes whole chunks, frame and checksum included, in file order.
using ChunkOutput = std::function<void(std::span<const std::uint8_t>)>;

// Writes the picture data of a non-interlaced 8-bit PNG, RGB or with rows.alpha RGBA, as the
// IDAT chunks libpng writes at zlib `level` with its default adaptive filters: the same filter
// for each row, the same deflate stream, the same chunk lengths, so the bytes are libpng's.
// A large picture is compressed on a second thread while this one filters rows, which libpng
// cannot do. Throws PictureFileError with the write error if zlib fails, and lets the output's
// own exceptions through; nothing is left running either way.
void writeIdatChunks(const EncoderRows& rows, int level, const ChunkOutput& output);

// The file's last chunk.
std::span<const std::uint8_t> iendChunk();

}  // namespace recolor
