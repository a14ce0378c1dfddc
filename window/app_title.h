#pragma once

#include <string>
#include <string_view>

namespace recolor {

// The title the error box carries: the program file's name (UTF-8) without its folder, cut
// before the first ".", every character after the first in lower case ("TOOL" gives "Tool",
// "my.tool" gives "my"). Letters of the Latin, Greek and Cyrillic alphabets and the full-width
// Latin ones are lowered; other characters stay as they are.
std::string applicationTitle(std::string_view programPath);

}  // namespace recolor
