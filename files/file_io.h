#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/byte_stream.h"
#include "files/file_handle.h"
#include "files/file_streams.h"
#include "files/safe_save.h"

namespace recolor {

// The file at `path` (UTF-8) handed to `read` as a byte source. Throws PictureFileError
// "ファイル <path> は開けません。 <cause> " when it cannot be opened; `read`'s failures pass
// through.
void readFromFile(const std::string& path, const std::function<void(ByteSource&)>& read);

// The bytes `write` produces saved to `path` (UTF-8) through an AtomicFileWriter: on any
// failure the earlier file is left as it was. Returns how many bytes were saved.
std::uint64_t writeToFile(const std::string& path, const std::function<void(ByteSink&)>& write);

// A write beyond the process's file-size limit then fails with an error instead of killing
// the process, so the user gets a message and keeps the earlier file. Entry points call it.
void ignoreFileSizeSignal();

}  // namespace recolor
