#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace recolor::cli {
namespace {

TEST(ProgressLine, ShowsCountsRateAndTimeLeft) {
    EXPECT_EQ(progressText({50, 200, 0.5}, "out/a.bmp", 80),
              "50/200 [#####---------------] 100 件/秒 残り 0:02 out/a.bmp");
    EXPECT_EQ(progressText({0, 3, 0}, "x", 80), "0/3 [--------------------] - 件/秒 残り -:-- x");
    EXPECT_EQ(progressText({1, 7201, 1}, "x", 80),
              "1/7201 [--------------------] 1.0 件/秒 残り 120:00 x");
    // Large pictures: a rate below one file a second still shows from the first file.
    EXPECT_EQ(progressText({1, 10, 3}, "x", 80),
              "1/10 [##------------------] 0.3 件/秒 残り 0:27 x");
    EXPECT_EQ(progressText({99, 100, 10}, "x", 80),
              "99/100 [###################-] 9.9 件/秒 残り 0:00 x");
}

TEST(ProgressLine, ANameTooLongForTheTerminalIsCutInItsMiddle) {
    const std::string fixed = "1/2 [##########----------] 1.0 件/秒 残り 0:01 ";
    ASSERT_EQ(displayWidth(fixed), 47u);
    // Wide characters take two columns; the line keeps the last column free.
    const std::string name = "写真/とても長い名前の写真.bmp";
    EXPECT_EQ(displayWidth(name), 29u);
    EXPECT_EQ(progressText({1, 2, 1}, name, 77), fixed + name);
    EXPECT_EQ(progressText({1, 2, 1}, name, 76), fixed + "写真/とても長…名前の写真.bmp");
    EXPECT_EQ(progressText({1, 2, 1}, name, 62), fixed + "写真/…写真.bmp");
    // A quoted name keeps both its quotes.
    EXPECT_EQ(progressText({1, 2, 1}, "'a b/a very long name.bmp'", 62), fixed + "'a b/a…me.bmp'");
    EXPECT_LE(displayWidth(progressText({1, 2, 1}, name, 20)), 19u);
}

TEST(ProgressLine, RedrawsInPlaceAndClearsBeforeOtherText) {
    std::ostringstream terminal;
    ProgressLine line(terminal, 80, std::chrono::hours(1));
    line.update(0, 2, "out/a\nb.bmp");
    line.update(1, 2, "skipped: drawn too soon after the last");
    line.update(2, 2, "out/c.bmp");
    line.clear();
    line.clear();
    const std::string shown = terminal.str();
    const std::string first =
        "\r0/2 [--------------------] - 件/秒 残り -:-- 'out/a'$'\\n''b.bmp'\x1b[K";
    EXPECT_EQ(shown.substr(0, first.size()), first);
    EXPECT_NE(shown.find("\r2/2 [####################] ", first.size()), std::string::npos);
    EXPECT_TRUE(shown.ends_with(" 件/秒 残り 0:00 out/c.bmp\x1b[K\r\x1b[K")) << shown;
    EXPECT_EQ(shown.find("skipped"), std::string::npos);
}

}  // namespace
}  // namespace recolor::cli
