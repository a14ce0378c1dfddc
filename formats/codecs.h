#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/coded_rows.h"
#include "formats/picture_file.h"

// The library-backed codecs, each in its own file. Decoders take the whole file and throw
// PictureFileError with the user's message: the read error for a file cut short, the
// out-of-memory one for a picture over the store limit, the invalid-bitmap one for anything
// else. Encoders return the whole file.
namespace recolor {

PictureFile decodePng(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> encodePng(const EncoderRows& rows, const PictureMetadata& metadata);

PictureFile decodeJpeg(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> encodeJpeg(const EncoderRows& rows, const PictureMetadata& metadata,
                                     int quality);

PictureFile decodeWebp(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> encodeWebp(const EncoderRows& rows, const PictureMetadata& metadata,
                                     int quality, bool lossless);

// The EXIF block without the "Exif\0\0" mark that JPEG APP1 segments (and some WebP files)
// put before the TIFF structure.
std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block);
inline constexpr std::uint8_t kExifMark[6] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace recolor
