#pragma once

#include <filesystem>
#include <string>

namespace recolor {

// The path a UTF-8 name stands for, for std::filesystem and the standard file streams: the
// bytes as they are where the system takes bytes; converted from UTF-8 where it takes UTF-16,
// since a narrow string there would be read in the ANSI code page and "画像" would name
// another file. Malformed UTF-8 becomes U+FFFD there, which names no file that exists.
std::filesystem::path nativePath(const std::string& utf8);

}  // namespace recolor
