#pragma once

#include <windows.h>

#include <string>

namespace recolor::win {

// The system's open or save dialog as the load and save use it: no filter, no default
// extension, no title of ours, no question before replacing a file, and a typed name need not
// exist. The path confirmed last is offered again the next time.
class FileDialog {
  public:
    enum class Purpose { Open, Save };
    explicit FileDialog(Purpose purpose) : purpose_(purpose) {}

    // Shows the dialog owned by `owner`; whether a name was confirmed.
    bool execute(HWND owner);
    const std::wstring& fileName() const { return fileName_; }

  private:
    bool show(HWND owner, const std::wstring& offered);

    Purpose purpose_;
    std::wstring fileName_;
};

}  // namespace recolor::win
