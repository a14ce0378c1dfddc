#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "formats/exif.h"
#include "formats/metadata.h"

// Between the EXIF block recolor carries and what a TIFF file holds of it: the fields that
// describe the picture as the directory's own tags, and the camera's settings in an EXIF
// directory of their own, through libtiff's knowledge of each field. What libtiff does not
// know, or a field that does not fit it, is left out either way.
namespace recolor {

// The profile, the packet and the EXIF fields. The EXIF directory is read last: it takes the
// place of the picture's, whose tags are not read again.
PictureMetadata tiffMetadataOf(TIFF* tiff);

// The settings libtiff knows as EXIF fields, in an EXIF directory written before the picture's
// directory, which is then begun afresh; the EXIF directory's offset, or 0 where it holds none.
// A setting that does not fit its field is left out, and so is the directory where it cannot
// be made: a malformed block only carries less.
std::uint64_t writeExifDirectory(TIFF* tiff, const std::vector<ExifSetting>& settings);

// The EXIF block's fields that a TIFF directory holds, as the directory's own tags.
bool setExifTags(TIFF* tiff, const ExifFields& fields);

}  // namespace recolor
