// The folder and the name of a path, in the rules of each system; both are checked on every
// system, since they only read the text.
#include "files/paths.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace recolor {
namespace {

// One path and the folder and name that are expected for it.
struct PathCase {
    const char* path;
    const char* folder;
    const char* name;
};

// Both functions are checked for each case; SCOPED_TRACE names the failing path.
void expectParts(PathStyle style, std::span<const PathCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOf(c.path, style), c.folder);
        EXPECT_EQ(fileNameOf(c.path, style), c.name);
    }
}

TEST(Paths, PosixSeesOnlySlashes) {
    // Repeated slashes between the folder and the name are dropped ("a/b//c.bmp" gives "a/b"). A
    // name in the root gives "/", a name without a slash gives ".", and a backslash or a drive
    // letter is just part of the name.
    const PathCase cases[] = {
        {"a/b//c.bmp", "a/b", "c.bmp"}, {"/c.bmp", "/", "c.bmp"},      {"c.bmp", ".", "c.bmp"},
        {"//c.bmp", "/", "c.bmp"},      {"a\\b.bmp", ".", "a\\b.bmp"}, {"C:x.bmp", ".", "C:x.bmp"},
    };
    expectParts(PathStyle::Posix, cases);
    EXPECT_EQ(joinedPath("out", "a.bmp", PathStyle::Posix), "out/a.bmp");
    // A separator is added only when the folder does not already end in one.
    EXPECT_EQ(joinedPath("out/", "a.bmp", PathStyle::Posix), "out/a.bmp");
    // On Posix "C:" is an ordinary folder name, so it gets a slash.
    EXPECT_EQ(joinedPath("C:", "a.bmp", PathStyle::Posix), "C:/a.bmp");
}

TEST(Paths, WindowsKnowsBothSeparatorsDrivesSharesAndPrefixes) {
    // Drive, share and "\\?\" roots keep their trailing separator in the folder. A device path
    // such as "\\.\COM1" is folder only, with an empty name.
    const PathCase cases[] = {
        {"a\\b\\\\c.bmp", "a\\b", "c.bmp"},
        {"a/b\\c.bmp", "a/b", "c.bmp"},
        {"c.bmp", ".", "c.bmp"},
        {"\\c.bmp", "\\", "c.bmp"},
        {"C:\\c.bmp", "C:\\", "c.bmp"},
        {"C:/pictures/c.bmp", "C:/pictures", "c.bmp"},
        {"C:c.bmp", "C:", "c.bmp"},
        {"c:\\\\c.bmp", "c:\\", "c.bmp"},
        {"\\\\server\\share\\c.bmp", "\\\\server\\share\\", "c.bmp"},
        {"\\\\server\\share\\in\\c.bmp", "\\\\server\\share\\in", "c.bmp"},
        {"//server/share/c.bmp", "//server/share/", "c.bmp"},
        {"\\\\?\\C:\\c.bmp", "\\\\?\\C:\\", "c.bmp"},
        {"\\\\?\\C:\\in\\c.bmp", "\\\\?\\C:\\in", "c.bmp"},
        {"\\\\?\\UNC\\server\\share\\c.bmp", "\\\\?\\UNC\\server\\share\\", "c.bmp"},
        {"\\\\.\\COM1", "\\\\.\\COM1", ""},
        {"画像\\😀.bmp", "画像", "😀.bmp"},
    };
    expectParts(PathStyle::Windows, cases);
    EXPECT_EQ(joinedPath("out", "a.bmp", PathStyle::Windows), "out\\a.bmp");
    // A folder ending in a forward slash keeps it, and no backslash is added.
    EXPECT_EQ(joinedPath("out/", "a.bmp", PathStyle::Windows), "out/a.bmp");
    EXPECT_EQ(joinedPath("C:\\", "a.bmp", PathStyle::Windows), "C:\\a.bmp");
    // "C:\a.bmp" would be the drive's root, not its current folder.
    EXPECT_EQ(joinedPath("C:", "a.bmp", PathStyle::Windows), "C:a.bmp");
}

TEST(Paths, ARelativePathHasNoRootOfItsOwn) {
    // "C:a.bmp" is relative on Posix but not on Windows, where a drive alone counts as a root.
    for (const char* path : {"a.bmp", "a/b.bmp", "./a.bmp", "../a.bmp", "C:a.bmp", "a\\b.bmp"}) {
        EXPECT_TRUE(isRelativePath(path, PathStyle::Posix)) << path;
    }
    for (const char* path : {"/a.bmp", "//server/a.bmp"}) {
        EXPECT_FALSE(isRelativePath(path, PathStyle::Posix)) << path;
    }
    for (const char* path : {"a.bmp", "a\\b.bmp", "a/b.bmp", ".\\a.bmp", "..\\a.bmp"}) {
        EXPECT_TRUE(isRelativePath(path, PathStyle::Windows)) << path;
    }
    for (const char* path : {"C:\\a.bmp", "C:a.bmp", "c:/a.bmp", "\\a.bmp", "/a.bmp",
                             "\\\\server\\share\\a.bmp", "\\\\?\\C:\\a.bmp"}) {
        EXPECT_FALSE(isRelativePath(path, PathStyle::Windows)) << path;
    }
}

// Device names match in any case, with anything after a dot, with spaces before that dot, or with
// a trailing colon, as the listed names show.
TEST(Paths, WindowsDeviceNamesAreKnownInAnyCaseAndWithAnyExtension) {
    for (const char* name :
         {"CON", "con", "NUL", "nul.bmp", "Aux.tar.gz", "PRN", "COM1", "com9.bmp", "LPT1", "lpt0",
          "COM\xC2\xB9", "CON .bmp", "NUL:", "CONIN$", "conout$.txt"}) {
        EXPECT_TRUE(isWindowsDeviceName(name)) << name;
    }
    // Words that only start or end like a device name, COM or LPT with no digit or two digits, and
    // the empty name are not devices.
    for (const char* name : {"CONSOLE", "con1", "COM10", "COM", "LPT", "xNUL", "nul_", "画像.bmp",
                             ".con", "COMA", "c.bmp", ""}) {
        EXPECT_FALSE(isWindowsDeviceName(name)) << name;
    }
}

}  // namespace
}  // namespace recolor
