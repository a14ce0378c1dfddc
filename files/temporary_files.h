#pragma once

#include <string>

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
// signal ends the process.
class TemporaryFileName {
  public:
    explicit TemporaryFileName(const std::string& path) : path_(path), removedOnSignal_(path_) {}
    TemporaryFileName(const TemporaryFileName&) = delete;
    TemporaryFileName& operator=(const TemporaryFileName&) = delete;
    ~TemporaryFileName();

    const std::string& path() const { return path_; }
    // The file was renamed to its final name; there is nothing to remove.
    void keep() { kept_ = true; }

  private:
    std::string path_;
    RemovedOnSignal removedOnSignal_;
    bool kept_ = false;
};

// A fresh name beside `target` for a new file that is to take its place: hidden, marked as
// ours (".NAME.xxxxxxxx.recolor-tmp"), and short enough for any file system however long the
// target's own name is.
std::string temporaryNameBeside(const std::string& target);

}  // namespace recolor
