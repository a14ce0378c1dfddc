#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "files/file_handle.h"

namespace recolor {

// A named temporary file that is removed if SIGINT, SIGTERM or SIGHUP ends the process while
// it exists; the process then ends with the signal as it would have. A signal whose action is
// not the default one (ignored, or handled by the program) is left alone. Nothing can remove
// the file after SIGKILL, which is why files are created without a name where the system
// allows it.
class RemovedOnSignal {
  public:
    explicit RemovedOnSignal(const std::string& path);
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
    // Stops watching; the caller has renamed or removed the file.
    ~RemovedOnSignal();

  private:
    int slot_ = -1;  // none when every slot is taken or the path is too long
};

// Removes the temporary files of every save under way, for a program that handles the
// interrupting signals itself (and so has none of the handlers above) when it ends on one.
// Safe to call in a signal handler.
void removeTemporaryFiles();

// For a system whose handlers of such requests cannot see one another (Windows' console
// control handlers, the latest one asked first): while the program's own handling says so
// (interrupts.h), the handlers of RemovedOnSignal leave every request to it, as they leave a
// signal that has a handler of its own alone, and its handling removes the files itself.
void leaveInterruptsToProgram(bool left);
bool interruptsLeftToProgram();

// A file this process created under a temporary name: removed when this goes out of scope
// without keep() (a failed save, even one failing in a constructor) and when an interrupting
// signal ends the process. `held`, where the system has one, is a second handle on the file
// that holds its lock (holdWhileWritten) until the name is no longer a temporary one, after the
// file itself is closed.
class TemporaryFileName {
  public:
    explicit TemporaryFileName(const std::string& path, FileHandle held = {})
        : path_(path), removedOnSignal_(path_), held_(std::move(held)) {}
    TemporaryFileName(const TemporaryFileName&) = delete;
    TemporaryFileName& operator=(const TemporaryFileName&) = delete;
    ~TemporaryFileName();

    const std::string& path() const { return path_; }
    // The file was renamed to its final name; there is nothing to remove.
    void keep() { kept_ = true; }

  private:
    std::string path_;
    RemovedOnSignal removedOnSignal_;
    FileHandle held_;
    bool kept_ = false;
};

// A fresh name beside `target` for a new file that is to take its place: hidden, marked as
// ours (".NAME.xxxxxxxx.recolor-tmp"), and short enough for any file system however long the
// target's own name is.
std::string temporaryNameBeside(const std::string& target);

// What a process that is killed outright leaves where the file system has no unnamed files
// (NFS, FUSE): SIGKILL at the end of a cluster's grace period, or the out-of-memory killer.
// Each temporary is locked by the process writing it for as long as it has that name, so a
// file that can be locked without waiting has no live writer.

// The lock on a new temporary file, taken without waiting; the handle keeps it (for a
// TemporaryFileName), invalid where the system or the file system takes no locks. False when
// another process holds a lock on the file: one removing it as a leftover, so that the file is
// abandoned for another name.
bool holdWhileWritten(const FileHandle& file, FileHandle& held);

// Removes the file at `path` if no process holds a lock on it; false when it is held, is not
// a regular file, or cannot be locked or removed. Windows removes such files itself (they are
// marked for deletion until complete wherever the file system takes the mark), so there this
// removes nothing.
bool removeIfAbandoned(const std::string& path);

// Removes the leftovers of earlier saves of the files `names` in `folder`: only names that
// temporaryNameBeside gives those files, and only those removeIfAbandoned may remove. Returns
// how many it removed.
std::size_t removeLeftoverTemporaries(const std::string& folder,
                                      const std::vector<std::string>& names);

}  // namespace recolor
