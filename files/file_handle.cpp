/*
 * Moves hand over the native file and leave kNoNativeFile in the source. A move-assignment closes
 * its own file first.
 */
#include "files/file_handle.h"

#include <utility>

namespace recolor {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, kNoNativeFile)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, kNoNativeFile);
    }
    return *this;
}

FileHandle::~FileHandle() { close(); }

}  // namespace recolor
