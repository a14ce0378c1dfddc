/*
 * Table tests for StrToInt on UTF-16 text. Decimals and hexadecimals with a $, x or 0x prefix, an
 * optional sign and leading spaces are either accepted as a 32-bit value or rejected with
 * ConvertError. Further tests check that the error message quotes the text untouched, and that
 * toUtf8 encodes one- to four-byte characters and replaces lone surrogates.
 */
#include "text/str_to_int.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/utf8.h"

namespace recolor {
namespace {

struct Case {
    std::u16string text;
    std::optional<std::int32_t> value;  // nothing: rejected
};

// Lets gtest show a failing case's text as UTF-8 in quotes.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << toUtf8(c.text) << '"'; }

class StrToIntCase : public testing::TestWithParam<Case> {};

TEST_P(StrToIntCase, AcceptsOrRejects) {
    const Case& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
        EXPECT_THROW(StrToInt(c.text), ConvertError);
    }
}

// Named so that the tables read as accept or reject.
constexpr std::nullopt_t kRejected = std::nullopt;

// Leading ASCII spaces and any number of leading zeros are allowed. Values outside the int32 range
// are rejected, so -2147483648 is accepted but -2147483649 is not.
INSTANTIATE_TEST_SUITE_P(
    Decimal, StrToIntCase,
    testing::Values(Case{u"0", 0}, Case{u"12", 12}, Case{u"   12", 12}, Case{u"007", 7},
                    Case{u"0000000000012", 12}, Case{u"+5", 5}, Case{u"-0", 0},
                    Case{u"2147483647", 2147483647}, Case{u"-2147483648", INT32_MIN},
                    Case{u"00000000002147483647", 2147483647}, Case{u"2147483648", kRejected},
                    Case{u"-2147483649", kRejected}, Case{u"99999999999999999999999", kRejected}));

// Hexadecimal digits fill 32 bits as two's complement, so $FFFFFFFF is -1 and a minus sign negates
// it, making -$FFFFFFFF equal 1. A ninth significant digit, as in $100000000, is rejected, while
// leading zeros are not counted.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, StrToIntCase,
                         testing::Values(Case{u"0x1F", 31}, Case{u"0X1f", 31}, Case{u"$1f", 31},
                                         Case{u"x1F", 31}, Case{u"X1F", 31}, Case{u"+0x10", 16},
                                         Case{u"-$10", -16}, Case{u" $a", 10},
                                         Case{u"$7FFFFFFF", 2147483647},
                                         Case{u"$80000000", INT32_MIN}, Case{u"$FFFFFFFF", -1},
                                         Case{u"-$FFFFFFFF", 1}, Case{u"-$80000000", INT32_MIN},
                                         Case{u"$000000000FFFFFFFF", -1},
                                         Case{u"$100000000", kRejected}, Case{u"$0", 0}));

// The sign goes before the prefix, and only once. Only ASCII spaces may lead and nothing may
// trail. Full-width digits, exponents, fractions and an embedded NUL are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Malformed, StrToIntCase,
    testing::Values(Case{u"", kRejected}, Case{u" ", kRejected}, Case{u"-", kRejected},
                    Case{u"+", kRejected}, Case{u"$", kRejected}, Case{u"x", kRejected},
                    Case{u"0x", kRejected}, Case{u"-$", kRejected}, Case{u"00x10", kRejected},
                    Case{u"$-10", kRejected}, Case{u"$1G", kRejected}, Case{u"12 ", kRejected},
                    Case{u"\t12", kRejected}, Case{u"\u300012", kRejected},
                    Case{u"\uFF11\uFF12", kRejected}, Case{u"1e3", kRejected},
                    Case{u"12.0", kRejected}, Case{u"--5", kRejected}, Case{u"+-5", kRejected},
                    Case{u"- 5", kRejected}, Case{u"abc", kRejected}, Case{u"12abc", kRejected},
                    Case{std::u16string(u"1\0"
                                        u"2",
                                        3),
                         kRejected}));

std::string messageFor(std::u16string_view text) {
    try {
        StrToInt(text);
    } catch (const ConvertError& e) {
        return e.what();
    }
    return "(accepted)";
}

// The quoted text keeps its spaces and full-width digits as given, and an empty text shows as
// empty quotes.
TEST(StrToInt, MessageQuotesTheWholeTextAsRead) {
    EXPECT_EQ(messageFor(u"abc"), "''abc'' は整数ではありません");
    EXPECT_EQ(messageFor(u""), "'''' は整数ではありません");
    EXPECT_EQ(messageFor(u"  12 "), "''  12 '' は整数ではありません");
    EXPECT_EQ(messageFor(u"\uFF11\uFF12"), "''１２'' は整数ではありません");
}

// A lone surrogate at the start, at the end or on its own each becomes one replacement character.
TEST(Utf8, EncodesEveryLengthAndReplacesLoneSurrogates) {
    EXPECT_EQ(toUtf8(u"a\u00E9\u3000"), "a\xC3\xA9\xE3\x80\x80");
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(std::u16string{char16_t(0xD800), u'1'}),
              "\xEF\xBF\xBD"
              "1");
    EXPECT_EQ(toUtf8(std::u16string{u'1', char16_t(0xDC00)}), "1\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8(std::u16string{char16_t(0xD800)}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace recolor
