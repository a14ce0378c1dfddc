#include "app/app_title.h"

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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
            << c.path;
    }
}

TEST(FinalStop, AppendedWhenTheLastCharacterCodeIsAboveTheFullStop) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"''abc'' は整数ではありません", "''abc'' は整数ではありません."},
        {"ビットマップ画像が無効です。", "ビットマップ画像が無効です。."},
        {"done.", "done."},
        {"stop!", "stop!"},
        {"(note)", "(note)"},
        {"ends in a space ", "ends in a space "},
        {"a-", "a-"},   // 45
        {"a/", "a/."},  // 47
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withFinalStop(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
    }
}

}  // namespace
}  // namespace recolor
