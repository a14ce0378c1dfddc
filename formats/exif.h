#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The EXIF block, a TIFF structure in every format that carries it: what the readers take off
// it, and what a TIFF file keeps of it and gives back.
namespace recolor {

// The EXIF block without the "Exif\0\0" mark that JPEG APP1 segments (and some WebP files)
// put before the TIFF structure.
std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block);
inline constexpr std::uint8_t kExifMark[6] = {'E', 'x', 'i', 'f', 0, 0};

// One entry of the Exif sub-IFD, where a camera keeps its settings: its values in
// little-endian order, `count` values of the TIFF type `type`.
struct ExifSetting {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> values;
    friend bool operator==(const ExifSetting&, const ExifSetting&) = default;
};

// The EXIF fields that describe the picture as a TIFF directory does, and that a TIFF file
// therefore holds among its own tags; and the camera's settings, which a TIFF file holds in a
// directory of their own.
struct ExifFields {
    std::uint16_t orientation = 0;  // 2 to 8; 0 where the block names none or 1, as stored
    // Make, Model, Software, DateTime, Artist and Copyright, by ascending tag, as ASCII text.
    std::vector<std::pair<std::uint16_t, std::string>> texts;
    // The Exif sub-IFD's entries, by ascending tag, without those that hold offsets.
    std::vector<ExifSetting> settings;
    bool empty() const { return orientation == 0 && texts.empty() && settings.empty(); }
};
inline constexpr std::uint16_t kOrientationTag = 0x0112;
inline constexpr std::uint16_t kExifTextTags[] = {0x010F, 0x0110, 0x0131, 0x0132, 0x013B, 0x8298};
inline constexpr std::uint16_t kExifDirectoryTag = 0x8769;
// The camera's own notes, whose offsets count from wherever the camera put them, and the
// pointers to directories (Exif, GPS, interoperability): copied elsewhere, their offsets would
// point at other bytes.
inline constexpr std::uint16_t kExifOffsetTags[] = {0x8769, 0x8825, 0x927C, 0xA005};
// The most bytes of values the settings hold in all, and so one of them: with the directory,
// well within the 64 KB of a JPEG segment.
inline constexpr std::uint64_t kLargestExifSettings = 48 * 1024;

// The fields of the block's first directory and of its Exif sub-IFD, read only within the
// block; what is malformed is left out.
ExifFields readExifFields(std::span<const std::uint8_t> exif);
// A little-endian block with those fields: one directory, and the Exif sub-IFD where there are
// settings; or nothing when there are no fields.
std::vector<std::uint8_t> exifBlockOf(const ExifFields& fields);

// Sets the block's orientation to 1, "as stored", for a reader whose library has already
// turned the pixels as the file's own rotation says: left as it was, the orientation would
// turn them a second time wherever the block is copied to.
void markUpright(std::vector<std::uint8_t>& exif);

}  // namespace recolor
