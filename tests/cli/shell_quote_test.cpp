#include "cli/shell_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace recolor::cli {
namespace {

// Each expected text is what GNU ls --quoting-style=shell-escape prints for the name in a
// UTF-8 locale.
TEST(ShellEscaped, QuotesAsLsShellEscapeDoes) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        // Left as they are.
        {"plain.bmp", "plain.bmp"},
        {"a%b+c,d-e.f:g@h_", "a%b+c,d-e.f:g@h_"},
        {"x#", "x#"},
        {"x~", "x~"},
        {"x]", "x]"},
        {"{x", "{x"},
        {"x}", "x}"},
        {"-x", "-x"},
        {"写真/ファイル.bmp", "写真/ファイル.bmp"},
        {"a\u202Eb", "a\u202Eb"},  // printable to a terminal, if misleading
        // Single quotes around shell specials.
        {"a b", "'a b'"},
        {"#x", "'#x'"},
        {"~x", "'~x'"},
        {"{", "'{'"},
        {"}", "'}'"},
        {"[x", "'[x'"},
        {"a=b", "'a=b'"},
        {"a^b", "'a^b'"},
        {"a?b", "'a?b'"},
        {"a*b", "'a*b'"},
        {"a\\b", "'a\\b'"},
        {"a$b", "'a$b'"},
        {"a!b", "'a!b'"},
        {"a\"b", "'a\"b'"},
        {"a`b", "'a`b'"},
        {"a(b)", "'a(b)'"},
        {"a<b>", "'a<b>'"},
        {"a|b;c&d", "'a|b;c&d'"},
        // A single quote: double quotes when nothing else is special in them.
        {"it's", "\"it's\""},
        {"'", "\"'\""},
        {"a'b'c", "\"a'b'c\""},
        {"it's $x", "'it'\\''s $x'"},
        {"it's\\", "'it'\\''s\\'"},
        {"x'\"y", "'x'\\''\"y'"},
        // Control characters, separators and stray bytes as $'...' escapes.
        {"a\nb", "'a'$'\\n''b'"},
        {"\x01", "''$'\\001'"},
        {"\tx", "''$'\\t''x'"},
        {"x\x1b[31m", "'x'$'\\033''[31m'"},
        {"y\r", "'y'$'\\r'"},
        {"z\x7f", "'z'$'\\177'"},
        {"v\vw\a\b\f", "'v'$'\\v''w'$'\\a\\b\\f'"},
        {"bad\xff", "'bad'$'\\377'"},
        {"c1\xc2\x85", "'c1'$'\\302\\205'"},
        {"a\u2028b", "'a'$'\\342\\200\\250''b'"},
        {"cut\xe3\x83", "'cut'$'\\343\\203'"},
        {"a'\tb", "'a'\\'''$'\\t''b'"},
        {"\t'", "''$'\\t'\\'''"},
        {"'\x01x y", "''\\'''$'\\001''x y'"},
        {"", "''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellEscaped(c.name), c.shown) << c.name;
    }
}

TEST(ControlsEscaped, OnlyWhatATerminalWouldActOnChanges) {
    EXPECT_EQ(controlsEscaped("ファイル a b's は開けません。"), "ファイル a b's は開けません。");
    EXPECT_EQ(controlsEscaped("ファイル x\x1b]0;t\x07\xff\r."), "ファイル x\\033]0;t\\a\\377\\r.");
}

}  // namespace
}  // namespace recolor::cli
