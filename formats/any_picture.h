#pragma once

#include <string>

#include "formats/picture_file.h"
#include "picture_files/byte_stream.h"

namespace recolor {

// Reads a picture of any format recolor-cli knows, recognised by its first bytes. A BMP file
// goes through the BMP reader exactly as the window reads it; PNG, JPEG and WebP through
// their libraries. Throws PictureFileError with the user's message; anything unrecognised
// gets the invalid-bitmap one.
PictureFile readAnyPicture(ByteSource& source);

// Writes the picture in the settings' format, with the metadata that format holds. A
// picture read from BMP and written as BMP comes out exactly as the window writes it; the
// empty picture writes nothing. Throws PictureFileError; the sink's failures pass through.
void writeAsFormat(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);

// The two above on files, opened and saved as loadPictureFile() and savePictureFile() do.
PictureFile loadAnyPictureFile(const std::string& path);
void savePictureFileAs(const PictureFile& file, const EncodeSettings& settings,
                       const std::string& path);

}  // namespace recolor
