#include "win/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace recolor::win {
namespace {

// The longest wide path the system takes, with its terminating NUL.
constexpr std::size_t kPathBuffer = 32768;

}  // namespace

bool FileDialog::execute(HWND owner) {
    std::vector<wchar_t> buffer(kPathBuffer, L'\0');
    std::copy_n(fileName_.begin(), std::min(fileName_.size(), kPathBuffer - 1), buffer.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    // Neither OFN_FILEMUSTEXIST nor OFN_PATHMUSTEXIST: a name that names nothing is the load's
    // to report. No OFN_OVERWRITEPROMPT: a save replaces without a question.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    const BOOL confirmed =
        purpose_ == Purpose::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
    // A cancel, and a failure of the dialog itself, leave everything as it was.
    if (!confirmed) return false;
    buffer.back() = L'\0';
    fileName_.assign(buffer.data());
    return !fileName_.empty();
}

}  // namespace recolor::win
