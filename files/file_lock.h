#pragma once

#include <string>

#include "files/file_handle.h"

namespace recolor {

// A file opened for one process to write, or why it could not be.
struct LockedFile {
    FileHandle file;
    int error = 0;  // as <cerrno> names it
    // Another live process holds the file's lock: it is writing the file now.
    bool heldElsewhere = false;
};

// Opens the file `path` names to write it (with `create` made when missing; its bytes left as
// they are) and takes its lock, which the process keeps until the handle is closed and the system
// gives up when the process ends, however it ends. Each writer that takes the lock first is kept
// out by any other, on this machine and, where the network file system carries locks (NFS does), on
// the others; nothing else is. Where the file system keeps no locks at all, the file comes unlocked
// rather than not at all.
LockedFile openLockedToWrite(const std::string& path, bool create);

// Empties an open file, so that what is written next starts it: 0, or the error.
int emptyFile(const FileHandle& file);

}  // namespace recolor
