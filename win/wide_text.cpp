#include "win/wide_text.h"

#include <windows.h>

#include <vector>

#include "text/utf8.h"

namespace recolor::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::u16string toFieldText(std::wstring_view utf16) { return {utf16.begin(), utf16.end()}; }

std::wstring fromFieldText(std::u16string_view text) { return {text.begin(), text.end()}; }

std::wstring widen(std::string_view utf8) { return fromFieldText(toUtf16(utf8)); }

std::string narrow(std::wstring_view utf16) { return toUtf8(toFieldText(utf16)); }

std::string programFilePath() {
    // A long path may reach the limit of a wide path; a buffer that was cut short is grown.
    constexpr DWORD kLongestPath = 32768;
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::vector<wchar_t> buffer(size);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return {};
        if (length < size || size >= kLongestPath) return narrow({buffer.data(), length});
    }
}

}  // namespace recolor::win
