/*
 * Checks how the seven settings texts become FilterSettings. They are read in order: multiply red,
 * green and blue, then overlay red, green and blue, then transparency. Reading stops at the first
 * bad text with a ConvertError, so settings read earlier take their new values and later ones keep
 * their old values. When every text is read, readFilterSettings returns true only if it capped the
 * transparency to 100. Each swatch colour is packed as r + g*256 + b*65536 and wraps in 32 bits.
 */
#include "convert/filter_settings.h"

#include <gtest/gtest.h>

#include "text/str_to_int.h"

namespace recolor {
namespace {

// Seven texts in field order; a transparency of 50 is below the cap, so nothing is capped.
SettingsFieldTexts layoutTexts() { return {u"255", u"0", u"0", u"0", u"255", u"255", u"50"}; }

// Distinct earlier values 1 to 7 show exactly which settings a failed read left untouched.
FilterSettings previous() { return {1, 2, 3, 4, 5, 6, 7}; }

TEST(FilterSettings, LayoutTextsGiveTheStartSettingsAndSwatches) {
    FilterSettings settings;
    EXPECT_FALSE(readFilterSettings(layoutTexts(), settings));
    EXPECT_EQ(settings.rr, 255);
    EXPECT_EQ(settings.gg, 0);
    EXPECT_EQ(settings.bb, 0);
    EXPECT_EQ(settings.rra, 0);
    EXPECT_EQ(settings.gga, 255);
    EXPECT_EQ(settings.bba, 255);
    EXPECT_EQ(settings.tt, 50);
    // The multiply swatch is 255 + 0*256 + 0*65536 = 255, and the overlay swatch is 0 + 255*256 +
    // 255*65536 = 16776960.
    EXPECT_EQ(multiplyColour(settings), 255);
    EXPECT_EQ(overlayColour(settings), 16776960);
}

TEST(FilterSettings, BadFieldKeepsEarlierSettingsNewAndLaterOnesOld) {
    SettingsFieldTexts fields = layoutTexts();
    fields.multiplyRed = u"100";
    fields.multiplyGreen = u"abc";
    fields.overlayRed = u"also bad";
    FilterSettings settings = previous();
    try {
        readFilterSettings(fields, settings);
        FAIL() << "accepted a bad field";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "''abc'' は整数ではありません");  // only the first bad one
    }
    // Red was read before the bad green, so it holds 100, while green, blue and transparency keep
    // their earlier 2, 3 and 7.
    EXPECT_EQ(settings.rr, 100);
    EXPECT_EQ(settings.gg, 2);
    EXPECT_EQ(settings.bb, 3);
    EXPECT_EQ(settings.tt, 7);
}

TEST(FilterSettings, TransparencyIsReadAfterTheOverlayColour) {
    SettingsFieldTexts fields = layoutTexts();
    fields.transparency = u"150";
    fields.overlayBlue = u"bad";
    FilterSettings settings = previous();
    EXPECT_THROW(readFilterSettings(fields, settings), ConvertError);
    // Overlay red and green were read before the bad blue, and blue keeps its earlier 6.
    EXPECT_EQ(settings.rra, 0);
    EXPECT_EQ(settings.gga, 255);
    EXPECT_EQ(settings.bba, 6);
    EXPECT_EQ(settings.tt, 7);  // neither read nor capped

    fields = layoutTexts();
    fields.transparency = u"bad";
    fields.overlayBlue = u"9";
    settings = previous();
    EXPECT_THROW(readFilterSettings(fields, settings), ConvertError);
    // A bad transparency is the last field read, so every colour, including blue 9, is already
    // taken.
    EXPECT_EQ(settings.bba, 9);
    EXPECT_EQ(settings.tt, 7);
}

TEST(FilterSettings, CapsTransparencyAboveAHundredOnly) {
    const struct {
        std::u16string text;
        std::int32_t tt;
        bool capped;
    } cases[] = {
        {u"150", 100, true},        {u"+150", 100, true}, {u"0x96", 100, true},
        {u"2147483647", 100, true}, {u"101", 100, true},  {u"100", 100, false},
        {u"0100", 100, false},      {u"-20", -20, false}, {u"-2147483648", INT32_MIN, false}};
    // Only values above 100 are capped, in any notation: "0x96" is 150 and "0100" reads as decimal
    // 100, while negatives down to INT32_MIN pass unchanged.
    for (const auto& c : cases) {
        SettingsFieldTexts fields = layoutTexts();
        fields.transparency = c.text;
        FilterSettings settings;
        EXPECT_EQ(readFilterSettings(fields, settings), c.capped) << c.tt;
        EXPECT_EQ(settings.tt, c.tt);
    }
}

TEST(FilterSettings, NoOtherSettingIsClamped) {
    const SettingsFieldTexts fields{u"-2147483648", u"300", u"$FFFFFFFF", u"2147483647",
                                    u"-5",          u"256", u"-100"};
    FilterSettings settings;
    EXPECT_FALSE(readFilterSettings(fields, settings));
    EXPECT_EQ(settings.rr, INT32_MIN);
    EXPECT_EQ(settings.gg, 300);
    // The "$" text reads as -1 in 32 bits, and 300 and 256 stay outside 0 to 255 untouched.
    EXPECT_EQ(settings.bb, -1);
    EXPECT_EQ(settings.rra, 2147483647);
    EXPECT_EQ(settings.gga, -5);
    EXPECT_EQ(settings.bba, 256);
    EXPECT_EQ(settings.tt, -100);
}

TEST(FilterSettings, SwatchColoursSpillAndWrap) {
    const struct {
        std::int32_t r, g, b;
        ColourValue colour;
    } cases[] = {
        {300, 0, 0, 300},          {-1, 255, 0, 65279},
        {0, 0, 256, 16777216},     {-1, 0, 0, -1},
        {0, 0, 0x8000, INT32_MIN}, {INT32_MAX, 1, 0, static_cast<ColourValue>(0x800000FFu)}};
    for (const auto& c : cases) {
        // Both swatches use the same sum: -1 + 255*256 = 65279, 0x8000*65536 wraps to INT32_MIN,
        // and INT32_MAX + 256 wraps to 0x800000FF.
        const FilterSettings settings{c.r, c.g, c.b, c.r, c.g, c.b, 0};
        EXPECT_EQ(multiplyColour(settings), c.colour) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(overlayColour(settings), c.colour);
    }
}

}  // namespace
}  // namespace recolor
