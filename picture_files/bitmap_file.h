#pragma once

#include <functional>
#include <string>

#include "picture_files/byte_stream.h"
#include "picture_files/picture.h"

namespace recolor {

// Reads the BMP file at `path` (UTF-8). Throws PictureFileError with the user's message:
// "ファイル <path> は開けません。 <cause> " when it cannot be opened, or the reader's messages.
Picture loadPictureFile(const std::string& path);

// Writes the picture to `path` (UTF-8) through a temporary file in the same folder that
// replaces the target only once everything is written and flushed; on failure the earlier
// file is left as it was. Throws PictureFileError:
// "ファイル "<path>" を作成できません。<cause>" or "ストリームへの書き込みエラー".
void savePictureFile(const Picture& picture, const std::string& path);

// The file handling of the two above, for readers and writers of other formats: the file's
// bytes handed to `read`, and the bytes `write` produces saved the same safe way.
void readFromFile(const std::string& path, const std::function<void(ByteSource&)>& read);
void writeToFile(const std::string& path, const std::function<void(ByteSink&)>& write);

}  // namespace recolor
