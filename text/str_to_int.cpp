#include "text/str_to_int.h"

#include <optional>
#include <string>

#include "text/utf8.h"

namespace recolor {
namespace {

constexpr std::uint64_t kLargestMagnitude = 0x80000000u;  // of -2147483648
constexpr int kMostHexDigits = 8;

std::optional<unsigned> hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return static_cast<unsigned>(c - u'0');
    if (c >= u'A' && c <= u'F') return static_cast<unsigned>(c - u'A' + 10);
    if (c >= u'a' && c <= u'f') return static_cast<unsigned>(c - u'a' + 10);
    return std::nullopt;
}

bool isDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Length of a hexadecimal prefix at the start of `rest`, 0 when there is none.
std::size_t hexPrefixLength(std::u16string_view rest) {
    if (rest.starts_with(u"0x") || rest.starts_with(u"0X")) return 2;
    if (rest.starts_with(u'$') || rest.starts_with(u'x') || rest.starts_with(u'X')) return 1;
    return 0;
}

// The 32-bit pattern of the digits, or nothing when a character is no digit or a ninth
// significant digit appears.
std::optional<std::uint32_t> readHexDigits(std::u16string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (const char16_t c : digits) {
        const auto value = hexDigitValue(c);
        if (!value) return std::nullopt;
        if (significant > 0 || *value != 0) ++significant;
        if (significant > kMostHexDigits) return std::nullopt;
        pattern = (pattern << 4) | *value;
    }
    return pattern;
}

// The magnitude of the digits, or nothing when a character is no digit or the magnitude
// leaves the 32-bit range for either sign.
std::optional<std::uint64_t> readDecimalDigits(std::u16string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char16_t c : digits) {
        if (!isDecimalDigit(c)) return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - u'0');
        if (magnitude > kLargestMagnitude) return std::nullopt;
    }
    return magnitude;
}

std::optional<std::int32_t> parse(std::u16string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == u' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    const std::u16string_view rest = text.substr(pos);
    if (const std::size_t prefix = hexPrefixLength(rest); prefix > 0) {
        const auto pattern = readHexDigits(rest.substr(prefix));
        if (!pattern) return std::nullopt;
        const std::uint32_t bits = negative ? 0u - *pattern : *pattern;
        return static_cast<std::int32_t>(bits);
    }
    const auto magnitude = readDecimalDigits(rest);
    if (!magnitude || (!negative && *magnitude == kLargestMagnitude)) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

}  // namespace

std::int32_t StrToInt(std::u16string_view text) {
    if (const auto value = parse(text)) return *value;
    throw ConvertError("''" + toUtf8(text) + "'' は整数ではありません");
}

}  // namespace recolor
