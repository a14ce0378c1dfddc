#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "text/character_width.h"

// Windows has no wcwidth(): the widths come from a table of the ranges that matter for the
// names recolor-cli shows, the combining marks a name is likely to hold (the kana voicing marks
// among them) and the East Asian wide and fullwidth blocks, as Unicode's EastAsianWidth.txt
// gives them. A character in neither is one column, as the POSIX build counts one that its
// locale does not know.
namespace recolor {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

constexpr auto kCombining = std::to_array<CodeRange>({
    {0x0300, 0x036F},    // combining diacritical marks
    {0x0483, 0x0489},    // Cyrillic
    {0x0591, 0x05BD},    // Hebrew points
    {0x0610, 0x061A},    // Arabic
    {0x064B, 0x065F},    // Arabic vowels
    {0x1160, 0x11FF},    // Hangul medial vowels and final consonants
    {0x1AB0, 0x1AFF},    // combining diacritical marks extended
    {0x1DC0, 0x1DFF},    // combining diacritical marks supplement
    {0x200B, 0x200F},    // zero width space, joiners, direction marks
    {0x202A, 0x202E},    // direction embeddings
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x20D0, 0x20FF},    // combining marks for symbols
    {0x302A, 0x302D},    // ideographic tone marks
    {0x3099, 0x309A},    // combining kana voiced and semi-voiced sound marks
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFE20, 0xFE2F},    // combining half marks
    {0xFEFF, 0xFEFF},    // zero width no-break space
    {0xE0001, 0xE007F},  // tags
    {0xE0100, 0xE01EF},  // variation selectors supplement
});

constexpr auto kWide = std::to_array<CodeRange>({
    {0x1100, 0x115F},    // Hangul initial consonants
    {0x231A, 0x231B},    // watch, hourglass
    {0x2329, 0x232A},    // angle brackets
    {0x23E9, 0x23EC},    // media symbols
    {0x25FD, 0x25FE},    // small squares
    {0x2614, 0x2615},    // umbrella, hot beverage
    {0x2E80, 0x303E},    // CJK radicals, Kangxi, ideographic description, CJK punctuation
    {0x3041, 0x33FF},    // kana, bopomofo, Hangul compatibility, kanbun, CJK compatibility
    {0x3400, 0x4DBF},    // CJK extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xA000, 0xA4CF},    // Yi
    {0xA960, 0xA97F},    // Hangul Jamo extended A
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE10, 0xFE19},    // vertical forms
    {0xFE30, 0xFE6F},    // CJK compatibility forms, small forms
    {0xFF00, 0xFF60},    // fullwidth forms
    {0xFFE0, 0xFFE6},    // fullwidth signs
    {0x16FE0, 0x18CFF},  // Tangut and others
    {0x1B000, 0x1B2FF},  // kana supplement and extensions, Nushu
    {0x1F004, 0x1F004},  // mahjong tile
    {0x1F0CF, 0x1F0CF},  // playing card
    {0x1F18E, 0x1F18E},  // squared AB
    {0x1F191, 0x1F19A},  // squared words
    {0x1F200, 0x1F2FF},  // enclosed ideographic supplement
    {0x1F300, 0x1F64F},  // pictographs, emoticons
    {0x1F680, 0x1F6FF},  // transport and map symbols
    {0x1F7E0, 0x1F7EB},  // coloured circles and squares
    {0x1F900, 0x1F9FF},  // supplemental symbols and pictographs
    {0x1FA70, 0x1FAFF},  // symbols and pictographs extended A
    {0x20000, 0x2FFFD},  // CJK extensions B to F, compatibility supplement
    {0x30000, 0x3FFFD},  // CJK extensions G and H
});

// The tables are sorted and their ranges do not overlap.
template <std::size_t Size>
bool isIn(const std::array<CodeRange, Size>& ranges, char32_t code) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), code,
                                        [](char32_t c, const CodeRange& r) { return c < r.first; });
    return after != ranges.begin() && code <= std::prev(after)->last;
}

}  // namespace

std::size_t terminalColumnsOf(char32_t code) {
    if (code < 0x80) return 1;
    if (isIn(kCombining, code)) return 0;
    if (isIn(kWide, code)) return 2;
    return 1;
}

}  // namespace recolor
