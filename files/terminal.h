#pragma once

namespace recolor {

enum class StandardStream { Input, Output, Error };

// Whether the stream goes to a terminal, where a person reads it.
bool isTerminal(StandardStream stream);

// The width in columns of the terminal the stream goes to; 0 when it goes to none, 80 when the
// terminal does not say.
int terminalColumns(StandardStream stream);

}  // namespace recolor
