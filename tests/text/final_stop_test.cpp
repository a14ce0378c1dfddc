/*
 * Checks withFinalStop: a full stop is added only when the last character code is above the full
 * stop's. Lower punctuation and a trailing space stay as written, and an empty message stays
 * empty.
 */
#include "text/final_stop.h"

#include <gtest/gtest.h>

namespace recolor {
namespace {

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
        EXPECT_EQ(withFinalStop(c.message), c.shown) << c.message;
    }
}

}  // namespace
}  // namespace recolor
