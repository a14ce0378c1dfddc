#pragma once

#include <string>

namespace recolor {

// The folder part of a path ("." when it has none, "/" for a file at the root): where a file
// created beside another goes, and which folder a missing path's message speaks of.
std::string folderOf(const std::string& path);

// The last part of a path, after its last slash: the file's own name.
std::string fileNameOf(const std::string& path);

}  // namespace recolor
