// The columns a name takes on a terminal, as the progress line fits it: the same in every build,
// whether the widths come from the C library (POSIX) or from the program's own table (Windows).
#include "text/character_width.h"

#include <gtest/gtest.h>

namespace recolor {
namespace {

TEST(TerminalColumns, WideCombiningAndOrdinaryCharacters) {
    const struct {
        char32_t code;
        std::size_t columns;
    } cases[] = {
        {U'a', 1},          {U'/', 1}, {U'\u00E9', 1},  // é
        {U'\u03A9', 1},                                 // Ω
        {U'\u3042', 2},                                 // あ
        {U'\u30AB', 2},                                 // カ
        {U'\u753B', 2},                                 // 画
        {U'\uFF21', 2},                                 // fullwidth A
        {U'\uFF71', 1},                                 // halfwidth katakana a
        {U'\uAC00', 2},                                 // a Hangul syllable
        {U'\U0001F600', 2},                             // an emoji
        {U'\U00020000', 2},                             // CJK extension B
        {U'\u0301', 0},                                 // combining acute accent
        {U'\u3099', 0},                                 // combining kana voiced sound mark
        {U'\u200B', 0},                                 // zero width space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalColumnsOf(c.code), c.columns)
            << std::hex << static_cast<unsigned>(c.code);
    }
}

}  // namespace
}  // namespace recolor
