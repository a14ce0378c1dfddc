#include "win/file_dialog.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace recolor::win {
namespace {

// The longest wide path the system takes, with its terminating NUL.
constexpr std::size_t kPathBuffer = 32768;

}  // namespace

bool FileDialog::execute(HWND owner) {
    if (show(owner, fileName_)) return true;
    // A name the dialog will not start from (a folder gone since, a name it finds invalid)
    // must not lock the dialog away for good: it opens once more with nothing offered.
    return CommDlgExtendedError() == FNERR_INVALIDFILENAME && !fileName_.empty() && show(owner, {});
}

bool FileDialog::show(HWND owner, const std::wstring& offered) {
    std::vector<wchar_t> buffer(kPathBuffer, L'\0');
    std::copy_n(offered.begin(), std::min(offered.size(), kPathBuffer - 1), buffer.begin());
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
    std::wstring chosen(buffer.data());
    if (chosen.empty()) return false;
    fileName_ = std::move(chosen);
    return true;
}
}  // namespace recolor::win
