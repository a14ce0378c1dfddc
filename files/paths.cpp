/*
 * Splits, joins and classifies path strings by PathStyle. The Windows functions first measure the
 * root with windowsRootLength, which is built from driveRootLength and shareRootLength. A
 * separator inside that root is then not taken as the one between folder and name. POSIX paths
 * need only their last "/".
 */
#include "files/paths.h"

#include <cstddef>
#include <string_view>

namespace recolor {
namespace {

constexpr std::string_view kWindowsSeparators = "\\/";

bool isWindowsSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of "X:" and the separator after it, if `path` starts with a drive.
std::size_t driveRootLength(std::string_view path) {
    if (path.size() < 2 || !isDriveLetter(path[0]) || path[1] != ':') return 0;
    // "C:\x" gives 3, "C:x" gives 2, and "C" or "1:" gives 0.
    return path.size() > 2 && isWindowsSeparator(path[2]) ? 3 : 2;
}

// The length of "server\share\" at the start of `path`: two names and the separators after.
std::size_t shareRootLength(std::string_view path) {
    std::size_t end = 0;
    for (int part = 0; part < 2; ++part) {
        end = path.find_first_of(kWindowsSeparators, end);
        // A share with no separator after it takes the rest of the path: "srv\sh\f" gives 7, and
        // "srv\sh" gives 6.
        if (end == std::string_view::npos) return path.size();
        ++end;
    }
    return end;
}

// The part of a Windows path that names where it starts rather than a folder in it: "C:\",
// "C:", "\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\", "\\.\COM1".
std::size_t windowsRootLength(std::string_view path) {
    if (path.size() >= 4 && isWindowsSeparator(path[0]) && isWindowsSeparator(path[1]) &&
        (path[2] == '?' || path[2] == '.') && isWindowsSeparator(path[3])) {
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") &&
            isWindowsSeparator(rest[3])) {
            // The four prefix characters, then "UNC\": "\\?\UNC\srv\sh\f" gives 8 + 7 = 15.
            return 8 + shareRootLength(rest.substr(4));
        }
        if (const std::size_t drive = driveRootLength(rest); drive != 0) return 4 + drive;
        // A device or volume name ("\\.\COM1", "\\?\Volume{…}\") is a root of its own.
        const std::size_t end = rest.find_first_of(kWindowsSeparators);
        // "\\.\COM1" has no separator after the name, so the whole path is the root.
        return end == std::string_view::npos ? path.size() : 4 + end + 1;
    }
    if (path.size() >= 2 && isWindowsSeparator(path[0]) && isWindowsSeparator(path[1])) {
        // A share path: "\\srv\sh\f" gives 2 + 7 = 9.
        return 2 + shareRootLength(path.substr(2));
    }
    if (const std::size_t drive = driveRootLength(path); drive != 0) return drive;
    return !path.empty() && isWindowsSeparator(path[0]) ? 1 : 0;
}

std::string windowsFolderOf(const std::string& path) {
    const std::size_t root = windowsRootLength(path);
    const auto separator = path.find_last_of(kWindowsSeparators);
    // With no separator past the root, "x.bmp" has folder ".", "C:\x.bmp" has "C:\" and "C:x.bmp"
    // has "C:".
    if (separator == std::string::npos || separator < root) {
        return root == 0 ? "." : path.substr(0, root);
    }
    // A run of separators before the name is dropped, so "C:\a\\b" gives "C:\a". In "C:\\b" the
    // run reaches into the root, so "C:\" is kept.
    const auto end = path.find_last_not_of(kWindowsSeparators, separator);
    if (end == std::string::npos || end < root) return path.substr(0, root);
    return path.substr(0, end + 1);
}

std::string windowsFileNameOf(const std::string& path) {
    const std::size_t root = windowsRootLength(path);
    const auto separator = path.find_last_of(kWindowsSeparators);
    const std::size_t start =
        separator == std::string::npos || separator < root ? root : separator + 1;
    return path.substr(start);
}

// Only ASCII letters change, so the bytes of a UTF-8 character pass through as they are.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string folderOf(const std::string& path, PathStyle style) {
    if (style == PathStyle::Windows) return windowsFolderOf(path);
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    const auto end = path.find_last_not_of('/', slash);
    // "/x.bmp" has only root slashes before the name, so its folder is "/"; "a//b" gives "a".
    if (end == std::string::npos) return "/";
    return path.substr(0, end + 1);
}

std::string fileNameOf(const std::string& path, PathStyle style) {
    if (style == PathStyle::Windows) return windowsFileNameOf(path);
    const auto slash = path.find_last_of('/');
    // A path that ends in "/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinedPath(const std::string& folder, const std::string& name, PathStyle style) {
    if (style == PathStyle::Posix)
        return folder.ends_with('/') ? folder + name : folder + "/" + name;
    const bool endsInSeparator = !folder.empty() && isWindowsSeparator(folder.back());
    // Joining "C:" and "x" gives "C:x", in the drive's current folder, not "C:\x" at its root.
    const bool driveAlone = folder.size() == 2 && driveRootLength(folder) == 2;
    return endsInSeparator || driveAlone ? folder + name : folder + "\\" + name;
}

bool isRelativePath(const std::string& path, PathStyle style) {
    if (style == PathStyle::Windows) return windowsRootLength(path) == 0;
    return !path.starts_with('/');
}

bool isWindowsDeviceName(std::string_view name) {
    // The device is named by what comes before an extension or a stream, spaces at its end
    // not counted.
    std::string_view base = name.substr(0, name.find_first_of(".:"));
    while (base.ends_with(' ')) base.remove_suffix(1);
    // The base is compared in upper case, so "con", "Con .bmp" and "CON" match alike.
    std::string upper;
    for (const char c : base) upper += asciiUpper(c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$") {
        return true;
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    // What follows "COM" or "LPT" must be one digit: "COM1" matches, while "COM10" and "COM" alone
    // do not.
    const std::string_view number = std::string_view(upper).substr(3);
    // "¹", "²", "³" in UTF-8.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace recolor
