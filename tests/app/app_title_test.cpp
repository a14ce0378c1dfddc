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

}  // namespace
}  // namespace recolor
