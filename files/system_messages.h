#pragma once

#include <string>

namespace recolor {

// A name that Windows keeps for a device (CON, NUL, COM1…): beside the <cerrno> values, which
// are all positive, an error of the Windows file layer's own, since no errno value says it.
inline constexpr int kDeviceNameError = -100;

// The system's own text for an errno value, in the words a user of this tool knows from the
// system's dialogs (for instance "指定されたファイルが見つかりません。").
std::string systemText(int errorCode);

// The text for a failure on `path`: a missing file whose folder is missing too is a missing
// path, as the user's system reports it.
std::string systemTextForPath(int errorCode, const std::string& path);

}  // namespace recolor
