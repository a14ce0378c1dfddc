/*
 * Copies every argument after the program's own name into strings, with its bytes unchanged.
 */
#include "files/program_arguments.h"

namespace recolor {

std::vector<std::string> programArguments(int argc, char** argv) {
    if (argc < 1 || argv == nullptr) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace recolor
