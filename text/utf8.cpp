/*
 * Converts text between UTF-16 and UTF-8. toUtf8 and toWtf8 share one encoder that joins surrogate
 * pairs into code points and writes each through appendCodePoint; they differ only in whether a
 * lone surrogate becomes U+FFFD or keeps its own value. toUtf16 walks the bytes with decodeUtf8,
 * which checks one sequence at a time, and writes a U+FFFD for each byte it refuses.
 */
#include "text/utf8.h"

#include <cstdint>

namespace recolor {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks the shortest form for the value, and anything at or above 0x10000 takes four bytes.
// Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace {

// A lone surrogate becomes U+FFFD, or with `keepLoneSurrogates` is written as if it were a
// character of its own.
std::string utf8Of(std::u16string_view text, bool keepLoneSurrogates) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A pair needs its low unit right after the high one. Example: D83D DE00 gives high 0x3D
        // and low 0x200, so 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, and the ++i skips the low
        // unit.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = text[i + 1] - 0xDC00u;
            appendCodePoint(out, 0x10000 + (high << 10) + low);
            ++i;
        } else if (!keepLoneSurrogates && (isHighSurrogate(unit) || isLowSurrogate(unit))) {
            appendCodePoint(out, kReplacementCharacter);
        } else {
            // With keepLoneSurrogates a lone surrogate also ends up here and takes the three-byte
            // form of its own value.
            appendCodePoint(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string toUtf8(std::u16string_view text) { return utf8Of(text, false); }

std::string toWtf8(std::u16string_view text) { return utf8Of(text, true); }

std::optional<Utf8Character> decodeUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    // The masks tell the sequence length from the lead byte. A continuation byte (10xxxxxx) and
    // bytes from 0xF8 up match none of them and are refused.
    if (lead < 0x80) return Utf8Character{lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // Refuses a sequence cut short before any continuation byte is read; text[at] itself is read
    // unchecked, so `at` must lie inside text.
    if (length > text.size() - at) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3Fu);
    }
    // `smallest` refuses overlong forms: C0 80 builds 0, which lies below 0x80.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Character{code, length};
}

std::u16string toUtf16(std::string_view text) {
    constexpr char16_t kReplacement = 0xFFFD;
    std::u16string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto character = decodeUtf8(text, i);
        // Each refused byte yields one U+FFFD and decoding resumes at the very next byte.
        if (!character) {
            result += kReplacement;
            ++i;
            continue;
        }
        const char32_t code = character->code;
        // Above the BMP the value is split into a surrogate pair, the reverse of what utf8Of
        // joins.
        if (code >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
        i += character->length;
    }
    return result;
}

}  // namespace recolor
