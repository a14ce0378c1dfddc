#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace recolor {
namespace {

// A name the system holds with a lone surrogate must come back as the same units, which only
// the WTF-8 form keeps; the field texts still see U+FFFD.
TEST(Utf8, LoneSurrogatesAreReplacedOrKept) {
    const struct {
        std::u16string utf16;
        std::string utf8;
        std::string wtf8;
    } cases[] = {
        {u"画像.bmp", "画像.bmp", "画像.bmp"},
        {u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {u"a\xD800z", "a\xEF\xBF\xBDz", "a\xED\xA0\x80z"},
        {u"\xDC00", "\xEF\xBF\xBD", "\xED\xB0\x80"},
        // A high surrogate followed by another high one is two lone ones.
        {u"\xDBFF\xDBFF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xAF\xBF\xED\xAF\xBF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf8(c.utf16), c.utf8);
        EXPECT_EQ(toWtf8(c.utf16), c.wtf8);
    }
}

}  // namespace
}  // namespace recolor
