#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recolor::cli {

// A file name as a shell would take it back, quoted only where needed, the way GNU ls shows
// names with --quoting-style=shell-escape in a UTF-8 locale: control characters, line
// separators and bytes that are not UTF-8 appear as $'\n' or $'\033' escapes, so printing
// the result can never move the cursor, change colours or start a terminal command.
std::string shellEscaped(std::string_view name);

// Text with the same characters written as backslash escapes (\n, \033) and nothing quoted:
// for a message that may hold a file name.
std::string controlsEscaped(std::string_view text);

// A message for a terminal: each of `names` found in it shellEscaped, so that a name reads
// as the progress line and batch failures show it, and the rest controlsEscaped.
std::string namesQuoted(std::string_view message, const std::vector<std::string>& names);

}  // namespace recolor::cli
