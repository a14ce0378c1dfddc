#pragma once

#include <string>
#include <string_view>

namespace recolor::win {

// The W functions speak UTF-16 in wchar_t; everything above the front end speaks UTF-8.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
std::u16string toFieldText(std::wstring_view utf16);
std::wstring fromFieldText(std::u16string_view text);

// The full path of this program file, however long, as UTF-8.
std::string programFilePath();

}  // namespace recolor::win
