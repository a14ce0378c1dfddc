#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace recolor::cli {

// What one list may hold. A name is a path, which the system caps at 4096 bytes; the count
// keeps a runaway list (a device, a loop writing into a pipe) from taking all memory, while
// allowing far more files than a batch is ever given.
inline constexpr std::size_t kMaxListedNameBytes = 4096;
inline constexpr std::size_t kMaxListedNames = 2'000'000;

// Appends the names in the file at `path` ("-" for standard input) to `names`: one a line, or
// with `nulSeparated` one after each NUL byte as find -print0 writes them. Empty names are
// left out (the line break after the last name, say). Throws UsageError for a list that
// cannot be read, a name that is too long, too many names, or a NUL byte in a list of lines.
void appendListedNames(const std::string& path, bool nulSeparated, std::vector<std::string>& names);

}  // namespace recolor::cli
