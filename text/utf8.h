#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace recolor {

// UTF-16 text as UTF-8. A lone surrogate, which a field may hold, becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-16 text as UTF-8, but a lone surrogate written as its own three bytes (WTF-8) rather
// than as U+FFFD: for a name the system gives that must name the same file when given back.
// The bytes of a lone surrogate are no UTF-8, and decodeUtf8() refuses them.
std::string toWtf8(std::u16string_view text);

// UTF-8 text as UTF-16. Malformed bytes become U+FFFD each, so that a field given them is
// refused with the replacement character in its message.
std::u16string toUtf16(std::string_view text);

// One character of UTF-8 text and how many bytes it takes.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};

// The character starting at byte `at`, or nothing when the bytes there are not well-formed
// UTF-8: a stray continuation byte, a sequence cut short, an overlong form, a surrogate or a
// value beyond U+10FFFF.
std::optional<Utf8Character> decodeUtf8(std::string_view text, std::size_t at);

}  // namespace recolor
