/*
 * Converts UTF-8 to UTF-16 and widens it to the wstring that std::filesystem takes.
 */
#include "files/native_path.h"
#include "text/utf8.h"

namespace recolor {

std::filesystem::path nativePath(const std::string& utf8) {
    const std::u16string wide = toUtf16(utf8);
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace recolor
