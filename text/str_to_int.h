#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace recolor {

// A field text that is not an integer. what() is the UTF-8 message the user is shown.
class ConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A field's text as an integer: leading spaces, one sign, decimal digits or a hexadecimal
// number ("$", "x", "X", "0x", "0X") to the very end, within the signed 32-bit range.
// Throws ConvertError with "''<text>'' は整数ではありません" otherwise.
std::int32_t StrToInt(std::u16string_view text);

}  // namespace recolor
