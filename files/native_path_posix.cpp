/*
 * Where the system takes bytes, the UTF-8 name is the path unchanged.
 */
#include "files/native_path.h"

namespace recolor {

std::filesystem::path nativePath(const std::string& utf8) { return utf8; }

}  // namespace recolor
