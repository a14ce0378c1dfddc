#pragma once

#include <string>
#include <vector>

namespace recolor {

// The arguments the program was started with, after its own name, as UTF-8: `argv` as it is
// where the system hands main() the bytes given. Where main() gets them converted to a legacy
// code page, which loses every character beyond it, they are read again from the system as
// they were typed; a lone UTF-16 surrogate, which a file name there may hold, keeps its own
// three bytes (WTF-8) rather than becoming U+FFFD, so that the name still opens.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace recolor
