#pragma once

#include <cstddef>

namespace recolor {

// How many terminal columns a character takes as the system's UTF-8 rules say: two for a wide
// one, none for a combining one, one for any the rules do not know, whatever the program's own
// locale.
std::size_t terminalColumnsOf(char32_t code);

}  // namespace recolor
