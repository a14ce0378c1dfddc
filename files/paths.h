#pragma once

#include <string>
#include <string_view>

namespace recolor {

// How a system spells its paths: POSIX with "/" alone; Windows with "\" and "/" alike, drive
// letters ("C:"), shares ("\\server\share") and the "\\?\" and "\\.\" prefixes.
enum class PathStyle { Posix, Windows };

// The style of the system built for.
PathStyle nativePathStyle();

// The folder part of a path ("." when it has none, "/" for a file at the root, and on Windows
// the root itself: "C:\", "C:", "\\server\share\"): where a file created beside another goes,
// and which folder a missing path's message speaks of.
std::string folderOf(const std::string& path, PathStyle style);
inline std::string folderOf(const std::string& path) { return folderOf(path, nativePathStyle()); }

// The last part of a path, after its last separator (and on Windows after its root): the
// file's own name.
std::string fileNameOf(const std::string& path, PathStyle style);
inline std::string fileNameOf(const std::string& path) {
    return fileNameOf(path, nativePathStyle());
}

// `name` in `folder`, with a separator between them unless the folder ends in one (or on
// Windows is a drive alone, "C:", where one would change the folder meant).
std::string joinedPath(const std::string& folder, const std::string& name, PathStyle style);
inline std::string joinedPath(const std::string& folder, const std::string& name) {
    return joinedPath(folder, name, nativePathStyle());
}

// Whether a path goes on from wherever it is read from, rather than from a root of its own:
// on Windows not from a drive either, so that "C:x.bmp", which goes on from that drive's
// current folder, is not relative.
bool isRelativePath(const std::string& path, PathStyle style);
inline bool isRelativePath(const std::string& path) {
    return isRelativePath(path, nativePathStyle());
}

// Whether Windows keeps `name` for a device (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9,
// also with a superscript digit, CONIN$, CONOUT$), whatever its case and with any extension
// ("con.bmp", "NUL .txt"): a file of that name opens the device instead, so that a save there
// would write nowhere.
bool isWindowsDeviceName(std::string_view name);

}  // namespace recolor
