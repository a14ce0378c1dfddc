#include "files/console_output.h"

namespace recolor {

// A terminal here takes the bytes as they are.
struct ConsoleStreams::Replaced {};

ConsoleStreams::ConsoleStreams() = default;

ConsoleStreams::~ConsoleStreams() = default;

}  // namespace recolor
