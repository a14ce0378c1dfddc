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

}  // namespace recolor
