#include "window/app_title.h"

#include <gtest/gtest.h>

namespace recolor {
namespace {

TEST(ApplicationTitle, NameWithoutFolderCutAtFirstDotRestLowerCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"TOOL", "Tool"},
        {"my.tool", "my"},
        {"/usr/bin/recolor", "recolor"},   // the first character keeps its case
        {"/opt/v1.2/ReColor", "Recolor"},  // a dot in the folder does not count
        {"/opt/bin/mY.Tool.exe", "my"},
        {"/opt/bin/.hidden", ""},
        {"", ""},
        {"/opt/ÉCRIRE-À", "Écrire-à"},
        {"/opt/ŁÓDŹŸ", "Łódźÿ"},      // Latin Extended-A, and Ÿ from Latin-1's small ÿ
        {"/opt/ΑΘΗΝΑ", "Αθηνα"},      // Greek
        {"/opt/ЁЛКА", "Ёлка"},        // Cyrillic, Ё among the capitals below А
        {"/opt/ＡＢＣ", "Ａｂｃ"},    // full-width Latin
        {"/opt/色変換X", "色変換x"},  // no case: as it is
        {"/opt/A×B", "A×b"},          // the multiplication sign is no letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applicationTitle(c.path), c.title) << c.path;
    }
}

// A Windows program path ends its folders with either slash; elsewhere a backslash belongs to
// the name.
TEST(ApplicationTitle, BackslashEndsAFolderOnWindowsOnly) {
#ifdef _WIN32
    constexpr bool kBackslashEndsAFolder = true;
#else
    constexpr bool kBackslashEndsAFolder = false;
#endif
    const struct {
        const char* path;
        const char* onWindows;
        const char* elsewhere;
    } cases[] = {
        {"C:\\Program Files\\recolor\\ReColor.exe", "Recolor",
         "C:\\program files\\recolor\\recolor"},
        {"\\\\?\\C:\\v1.2\\TOOL.EXE", "Tool", "\\\\?\\c:\\v1"},
        {"D:/mixed\\dir/My.Tool.exe", "My", "My"},
        {"C:\\画像\\色変換.exe", "色変換", "C:\\画像\\色変換"},
        {"\\\\server\\share\\", "", "\\\\server\\share\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applicationTitle(c.path), kBackslashEndsAFolder ? c.onWindows : c.elsewhere)
            << c.path;
    }
}

}  // namespace
}  // namespace recolor
